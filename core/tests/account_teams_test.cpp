// The team client against a stand-in account service on 127.0.0.1.
#include "account/teams.h"

#include <gtest/gtest.h>

#include "zorvik/test_support/stand_in.h"

using namespace zorvik;
using test_support::reply;
using test_support::StandIn;
using K = account::TeamCommand::Kind;

namespace {

account::TeamCommand make(K kind) {
    account::TeamCommand c;
    c.kind = kind;
    c.id = "org/1";
    c.name = "Core team";
    c.email = "ann@example.com";
    c.invite_id = "inv?2";
    c.account_id = "acc#3";
    c.role = cmd::TeamRole::Admin;
    return c;
}

}  // namespace

TEST(Teams, EveryCommandHitsItsMethodAndEncodedPath) {
    StandIn service([](const httplib::Request&, httplib::Response& res) { reply(res, 200, R"({"id":"new"})"); });
    struct Case {
        K kind;
        const char* method;
        const char* path;
        const char* body;
    };
    const Case cases[] = {
        {K::GetTeams, "GET", "/organizations", ""},
        {K::CreateTeam, "POST", "/organizations", R"({"name":"Core team"})"},
        {K::GetTeam, "GET", "/organizations/org%2F1", ""},
        {K::InviteToTeam, "POST", "/organizations/org%2F1/invites", R"({"email":"ann@example.com","role":"admin"})"},
        {K::WithdrawTeamInvite, "DELETE", "/organizations/org%2F1/invites/inv%3F2", ""},
        {K::SetTeamRole, "PATCH", "/organizations/org%2F1/members/acc%233", R"({"role":"admin"})"},
        {K::RemoveTeamMember, "DELETE", "/organizations/org%2F1/members/acc%233", ""},
        {K::RenameTeam, "PATCH", "/organizations/org%2F1", R"({"name":"Core team"})"},
        {K::DeleteTeam, "DELETE", "/organizations/org%2F1", ""},
        {K::AcceptTeamInvitation, "POST", "/organizations/invitations/inv%3F2/accept", "{}"},
        {K::DeclineTeamInvitation, "POST", "/organizations/invitations/inv%3F2/decline", "{}"},
        {K::GetTeamShares, "GET", "/organizations/org%2F1/shares", ""},
    };
    for (const Case& c : cases) {
        std::vector<account::TeamReply> got;
        account::team_worker(service.base() + "/v1/cleanup", "zt", make(c.kind),
                             [&](account::TeamReply r) { got.push_back(std::move(r)); });
        ASSERT_EQ(got.size(), 1u);
        const auto seen = service.requests().back();
        EXPECT_EQ(seen.method, c.method) << c.path;
        EXPECT_EQ(seen.path, c.path);
        EXPECT_EQ(seen.body, c.body) << c.path;
        EXPECT_EQ(seen.authorization, "Bearer zt");
        if (std::string(c.body).empty()) {
            EXPECT_EQ(seen.content_type, "");
        } else {
            EXPECT_EQ(seen.content_type, "application/json");
        }
        if (auto* change = std::get_if<account::TeamChange>(&got[0])) {
            EXPECT_EQ(change->action, account::team_command_tag(c.kind));
            EXPECT_EQ(change->result.outcome, events::TeamOutcome::Outcome::Ok);
            EXPECT_EQ(change->result.id, "new");
        }
    }
    EXPECT_EQ(service.requests().size(), std::size(cases));
}

TEST(Teams, NoTokenAndOwnerInvitationsNeedNoRequest) {
    StandIn service([](const httplib::Request&, httplib::Response& res) { reply(res, 200, "{}"); });
    std::vector<account::TeamReply> got;
    auto sink = [&](account::TeamReply r) { got.push_back(std::move(r)); };
    account::team_worker(service.base(), std::nullopt, make(K::GetTeams), sink);
    account::team_worker(service.base(), " \t", make(K::GetTeam), sink);
    account::team_worker(service.base(), "", make(K::GetTeamShares), sink);
    auto owner = make(K::InviteToTeam);
    owner.role = cmd::TeamRole::Owner;
    account::team_worker(service.base(), "", owner, sink);
    account::team_worker(service.base(), "zt", owner, sink);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(std::get<events::TeamsOverviewOutcome>(got[0]).outcome, events::TeamsOverviewOutcome::Outcome::NoAccount);
    EXPECT_EQ(std::get<events::TeamDetailOutcome>(got[1]).outcome, events::TeamDetailOutcome::Outcome::NoAccount);
    EXPECT_EQ(std::get<events::TeamSharesOutcome>(got[2]).outcome, events::TeamSharesOutcome::Outcome::NoAccount);
    EXPECT_EQ(std::get<account::TeamChange>(got[3]).result.outcome, events::TeamOutcome::Outcome::NoAccount);
    const auto& forbidden = std::get<account::TeamChange>(got[4]);
    EXPECT_EQ(forbidden.action, "invite_to_team");
    EXPECT_EQ(forbidden.result.outcome, events::TeamOutcome::Outcome::Forbidden);
    EXPECT_EQ(forbidden.result.detail,
              "an invitation cannot make somebody an owner — the owner hands the team on once they have joined");
    EXPECT_TRUE(service.requests().empty());
}

TEST(Teams, StatusesByClass) {
    int status = 200;
    std::string body;
    StandIn service([&](const httplib::Request&, httplib::Response& res) { reply(res, status, body); });
    auto run = [&](K kind) {
        return account::run_team_command(cloud::service_agent(), service.base(), "zt", make(kind));
    };
    using T = events::TeamOutcome::Outcome;
    struct Change {
        int status;
        std::string body;
        T outcome;
        std::string detail;
    };
    const Change changes[] = {
        {204, "", T::Ok, ""},
        {404, R"({"detail":"x"})", T::NotFound, ""},
        {403, R"({"detail":"admins only"})", T::Forbidden, "admins only"},
        {409, "", T::Conflict, "the service answered 409"},
        {429, "", T::Conflict, "the service answered 429"},
        {401, R"({"error":"who"})", T::Unauthorized, "who"},
        {500, "<html>", T::Refused, "the service answered 500"},
    };
    for (const Change& c : changes) {
        status = c.status;
        body = c.body;
        const auto r = std::get<account::TeamChange>(run(K::DeleteTeam)).result;
        EXPECT_EQ(r.outcome, c.outcome) << c.status;
        EXPECT_EQ(r.detail, c.detail);
        EXPECT_FALSE(r.id);
    }
    status = 404;
    body = "{}";
    EXPECT_EQ(std::get<events::TeamsOverviewOutcome>(run(K::GetTeams)).detail, "that team no longer exists");
    EXPECT_EQ(std::get<events::TeamsOverviewOutcome>(run(K::GetTeams)).outcome,
              events::TeamsOverviewOutcome::Outcome::Refused);
    EXPECT_EQ(std::get<events::TeamDetailOutcome>(run(K::GetTeam)).outcome,
              events::TeamDetailOutcome::Outcome::NotFound);
    EXPECT_EQ(std::get<events::TeamSharesOutcome>(run(K::GetTeamShares)).outcome,
              events::TeamSharesOutcome::Outcome::NotFound);
    status = 201;
    const auto detail = std::get<events::TeamDetailOutcome>(run(K::GetTeam));
    EXPECT_EQ(detail.outcome, events::TeamDetailOutcome::Outcome::Refused);
    EXPECT_EQ(detail.detail, "the service answered 201");
    status = 403;
    EXPECT_EQ(std::get<events::TeamSharesOutcome>(run(K::GetTeamShares)).outcome,
              events::TeamSharesOutcome::Outcome::Refused);
}

TEST(Teams, RecordsReadForgivingly) {
    StandIn service([&](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/organizations")
            return reply(
                res, 200,
                R"({"organizations":[{"name":"no id"},{"id":5},{"id":"o1","name":"A","members":3,"createdAt":"c"},)"
                R"({"id":"o2","members":-1},{"id":"o3","members":2.5},{"id":"o4","members":"3"}],)"
                R"("invitations":[{"id":"i1"},{"id":"i2","organization":"str","role":"member"},)"
                R"({"id":"i3","organization":{"id":"o9","name":"N"},"invitedAt":"t"}]})");
        if (req.path == "/organizations/o1")
            return reply(res, 200,
                         R"({"id":"o1","members":[{"accountId":"a1","mine":"true"},{"email":"no id"},)"
                         R"({"accountId":"a2","mine":true,"role":"owner"}],"invites":{"id":"x"}})");
        if (req.path == "/organizations/o1/shares")
            return reply(
                res, 200,
                R"({"shares":[{"sharedBy":"ann","mine":true},{"id":"s1","sharedBy":"bob","canRevoke":true,"bytes":4}]})");
        reply(res, 200, "{}");
    });
    std::vector<account::TeamReply> got;
    auto sink = [&](account::TeamReply r) { got.push_back(std::move(r)); };
    account::team_worker(service.base(), "zt", make(K::GetTeams), sink);
    auto c = make(K::GetTeam);
    c.id = "o1";
    account::team_worker(service.base(), "zt", c, sink);
    c.kind = K::GetTeamShares;
    account::team_worker(service.base(), "zt", c, sink);
    c.id = "empty";
    c.kind = K::GetTeam;
    account::team_worker(service.base(), "zt", c, sink);

    const auto& teams = std::get<events::TeamsOverviewOutcome>(got[0]);
    ASSERT_EQ(teams.organizations.size(), 4u);
    EXPECT_EQ(teams.organizations[0].id, "o1");
    EXPECT_EQ(teams.organizations[0].members, 3u);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(teams.organizations[i].members, 0u);
    ASSERT_EQ(teams.invitations.size(), 2u);
    EXPECT_EQ(teams.invitations[0].organization.id, "");
    EXPECT_EQ(teams.invitations[1].organization.name, "N");

    const auto& detail = std::get<events::TeamDetailOutcome>(got[1]);
    ASSERT_EQ(detail.members.size(), 2u);
    EXPECT_FALSE(detail.members[0].mine);
    EXPECT_TRUE(detail.members[1].mine);
    EXPECT_TRUE(detail.invites.empty());

    const auto& shares = std::get<events::TeamSharesOutcome>(got[2]);
    ASSERT_EQ(shares.shares.size(), 1u);
    EXPECT_EQ(shares.shares[0].share.id, "s1");
    EXPECT_EQ(shares.shares[0].shared_by, "bob");
    EXPECT_TRUE(shares.shares[0].can_revoke);
    EXPECT_FALSE(shares.shares[0].mine);

    const auto& empty = std::get<events::TeamDetailOutcome>(got[3]);
    EXPECT_EQ(empty.outcome, events::TeamDetailOutcome::Outcome::Ready);
    EXPECT_EQ(empty.id, "");
}
