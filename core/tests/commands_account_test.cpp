#include "command_cases.h"

using namespace zorvik;
using namespace zorvik::cmd;
using zorvik::test::expect_accepted;
using zorvik::test::expect_member_refusals;

TEST(ShareCommands, Accepted) {
    const Share minimal{cmd::ShareKind::Note, "/n.md", std::nullopt, std::nullopt, cmd::ShareVisibility::Link,
                        std::nullopt,         {}};
    expect_accepted({
        {R"({"type":"share","kind":"note","path":"/n.md"})", minimal},
        {R"({"type":"share","kind":"note","path":"/n.md","title":null,"organization_id":null,"recipients":[]})",
         minimal},
        {R"(["share","note","/n.md"])", minimal},
        {R"({"type":"share","kind":{"note":null},"path":"/n.md"})", minimal},
        {R"({"type":"share","kind":{"note":{}},"path":"/n.md","expiresInDays":3,"organizationId":"o"})", minimal},
        {R"({"type":"share","kind":"meeting","path":"/m","title":"T","expires_in_days":0,"visibility":"invited",)"
         R"("organization_id":"org","recipients":["a@x","a@x"]})",
         Share{cmd::ShareKind::Meeting, "/m", "T", 0u, cmd::ShareVisibility::Invited, "org", {"a@x", "a@x"}}},
        {R"({"type":"share","kind":"video","path":"","expires_in_days":4294967295,"visibility":{"team":{}}})",
         Share{cmd::ShareKind::Video, "", std::nullopt, 4294967295u, cmd::ShareVisibility::Team, std::nullopt, {}}},
        {R"(["share","screengrab","/s.png",null,7,"link",null,["b@x"]])", Share{cmd::ShareKind::Screengrab,
                                                                                "/s.png",
                                                                                std::nullopt,
                                                                                7u,
                                                                                cmd::ShareVisibility::Link,
                                                                                std::nullopt,
                                                                                {"b@x"}}},
        {R"({"type":"sign_in_start","email":""})", SignInStart{""}},
        {R"({"type":"sign_in_verify","email":"a@x","code":"abc"})", SignInVerify{"a@x", "abc"}},
        {R"(["sign_in_verify","a@x","123"])", SignInVerify{"a@x", "123"}},
        {R"({"type":"revoke_share","id":"s1"})", RevokeShare{"s1"}},
    });
}

TEST(ShareCommands, Refused) {
    expect_member_refusals({
        {R"({"type":"share","kind":"note","path":"/n","visibility":null})", ""},
        {R"({"type":"share","kind":"note","path":"/n","recipients":null})", ""},
        {R"({"type":"share","kind":"note","path":"/n","recipients":[1]})", ""},
        {R"({"type":"share","kind":"note","path":"/n","expires_in_days":-1})", ""},
        {R"({"type":"share","kind":"note","path":"/n","expires_in_days":4294967296})", ""},
        {R"({"type":"share","kind":"note","path":"/n","expires_in_days":1.5})", ""},
        {R"({"type":"share","kind":"note","path":"/n","expires_in_days":"7"})", ""},
        {R"({"type":"share","kind":"Note","path":"/n"})",
         "unknown variant `Note`, expected one of `screengrab`, `note`, `video`, `meeting`"},
        {R"({"type":"share","kind":"note","path":"/n","visibility":"Team"})",
         "unknown variant `Team`, expected one of `link`, `team`, `invited`"},
        {R"({"type":"share","kind":{"note":1},"path":"/n"})", ""},
        {R"({"type":"share","path":"/n"})", "missing field `kind`"},
        {R"({"type":"share","kind":"note"})", "missing field `path`"},
        {R"(["share","note","/n",null,null,"link",null,[],1])", "invalid length 8, expected 7 elements in sequence"},
        {R"(["share","note"])", "invalid length 1, expected share with 7 elements"},
        {R"({"type":"sign_in_start","email":"a","email":"b"})", "duplicate field `email`"},
        {R"({"type":"revoke_share","id":5})", ""},
        {R"(["sign_in_verify","a@x"])", "invalid length 1, expected sign_in_verify with 2 elements"},
    });
}

TEST(TeamCommands, Accepted) {
    expect_accepted({
        {R"({"type":"create_team","name":""})", CreateTeam{""}},
        {R"({"type":"get_team","id":"t"})", GetTeam{"t"}},
        {R"({"type":"invite_to_team","id":"t","email":"a@x"})", InviteToTeam{"t", "a@x", cmd::TeamRole::Member}},
        {R"({"type":"invite_to_team","id":"t","email":"a@x","role":"owner"})",
         InviteToTeam{"t", "a@x", cmd::TeamRole::Owner}},
        {R"(["invite_to_team","t","a@x"])", InviteToTeam{"t", "a@x", cmd::TeamRole::Member}},
        {R"(["invite_to_team","t","a@x","admin"])", InviteToTeam{"t", "a@x", cmd::TeamRole::Admin}},
        {R"({"type":"withdraw_team_invite","id":"t","invite_id":"i"})", WithdrawTeamInvite{"t", "i"}},
        {R"({"type":"set_team_role","id":"t","account_id":"u","role":"admin"})",
         SetTeamRole{"t", "u", cmd::TeamRole::Admin}},
        {R"({"type":"set_team_role","id":"t","account_id":"u","role":{"owner":null}})",
         SetTeamRole{"t", "u", cmd::TeamRole::Owner}},
        {R"({"type":"set_team_role","id":"t","account_id":"u","role":{"owner":{}}})",
         SetTeamRole{"t", "u", cmd::TeamRole::Owner}},
        {R"({"type":"remove_team_member","id":"t","account_id":"me"})", RemoveTeamMember{"t", "me"}},
        {R"({"type":"rename_team","id":"t","name":"N"})", RenameTeam{"t", "N"}},
        {R"({"type":"delete_team","id":"t","name":"ignored"})", DeleteTeam{"t"}},
        {R"({"type":"accept_team_invitation","invite_id":"i"})", AcceptTeamInvitation{"i"}},
        {R"({"type":"decline_team_invitation","invite_id":"i"})", DeclineTeamInvitation{"i"}},
        {R"(["get_team_shares","t"])", GetTeamShares{"t"}},
    });
}

TEST(TeamCommands, Refused) {
    expect_member_refusals({
        {R"({"type":"invite_to_team","id":"t","email":"a@x","role":null})", ""},
        {R"({"type":"set_team_role","id":"t","account_id":"u"})", "missing field `role`"},
        {R"({"type":"set_team_role","id":"t","account_id":"u","role":"ADMIN"})",
         "unknown variant `ADMIN`, expected one of `member`, `admin`, `owner`"},
        {R"({"type":"set_team_role","id":"t","account_id":"u","role":" admin"})", ""},
        {R"({"type":"set_team_role","id":"t","account_id":"u","role":{"owner":1}})", ""},
        {R"({"type":"set_team_role","id":"t","account_id":"u","role":{"owner":null,"admin":null}})", ""},
        {R"({"type":"set_team_role","id":"t","account_id":"u","role":{}})", ""},
        {R"({"type":"set_team_role","id":"t","account_id":"u","role":["admin"]})", ""},
        {R"({"type":"rename_team","id":"t","name":"a","name":"b"})", "duplicate field `name`"},
        {R"({"type":"get_team","id":5})", ""},
        {R"({"type":"get_team","id":null})", ""},
        {R"(["get_team"])", "invalid length 0, expected get_team with 1 element"},
        {R"(["get_team","a","b"])", "invalid length 2, expected 1 element in sequence"},
        {R"(["invite_to_team","t","a@x",null])", ""},
        {R"(["set_team_role","t","u"])", "invalid length 2, expected set_team_role with 3 elements"},
        {R"(["remove_team_member","t"])", "invalid length 1, expected remove_team_member with 2 elements"},
    });
}

TEST(TeamRoleName, FromJsonTakesOnlyTexts) {
    auto text = json::parse(R"("owner")");
    ASSERT_TRUE(text);
    EXPECT_EQ(*cmd::team_role_from_json(*text), cmd::TeamRole::Owner);
    for (const char* bad : {R"({"owner":null})", "null", "1", R"("Owner")"}) {
        auto v = json::parse(bad);
        ASSERT_TRUE(v);
        EXPECT_FALSE(cmd::team_role_from_json(*v)) << bad;
    }
}
