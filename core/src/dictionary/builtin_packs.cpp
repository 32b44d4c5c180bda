#include "dictionary/builtin_packs.h"

namespace zorvik::dictionary {
namespace {

// Entries 6, 18 and 24 name what Zorvik itself is built with: its webview engine,
// the front end's build tool and the front end's language.
constexpr std::array<std::string_view, 35> kDeveloperWords{
    "shadcn",     "TanStack", "Drizzle",    "Neon",       "Cloudflare",  "WebKitGTK", "Zorvik",
    "useEffect",  "useState", "dialog",     "variant",    "destructive", "refactor",  "router",
    "loader",     "wrangler", "Postgres",   "Vite",       "monorepo",    "async",     "enum",
    "struct",     "impl",     "TypeScript", "Kubernetes", "Docker",      "GitHub",    "webhook",
    "middleware", "frontend", "backend",    "endpoint",   "regex",       "npm",       "JSON",
};

constexpr std::array<std::string_view, 31> kAccountingWords{
    "EBITDA",   "GAAP",       "IFRS",     "accrual",    "amortisation", "depreciation", "reconciliation", "receivables",
    "payables", "ledger",     "equity",   "liability",  "dividend",     "escrow",       "liquidity",      "solvency",
    "CapEx",    "OpEx",       "fiscal",   "audit",      "invoice",      "VAT",          "payroll",        "forecast",
    "variance", "write-down", "goodwill", "impairment", "hedging",      "derivative",   "annuity",
};

constexpr std::array<std::string_view, 28> kBusinessWords{
    "stakeholder",  "roadmap",       "OKRs",         "KPI",         "churn",     "onboarding",  "retention",
    "segmentation", "funnel",        "conversion",   "procurement", "RFP",       "SLA",         "B2B",
    "B2C",          "SaaS",          "go-to-market", "benchmark",   "quarterly", "deliverable", "backlog",
    "standup",      "retrospective", "headcount",    "margin",      "upsell",    "pipeline",    "escalation",
};

constexpr std::array<std::string_view, 32> kMedicalWords{
    "diagnosis",   "prognosis",    "hypertension", "tachycardia",   "bradycardia",   "myocardial",       "infarction",
    "ischaemia",   "subcutaneous", "intravenous",  "intramuscular", "prophylaxis",   "palpation",        "auscultation",
    "oedema",      "dyspnoea",     "analgesic",    "antibiotic",    "anticoagulant", "contraindication", "comorbidity",
    "triage",      "biopsy",       "lesion",       "malignant",     "benign",        "metastasis",       "sepsis",
    "haemoglobin", "electrolyte",  "titration",    "referral",
};

constexpr std::array<std::string_view, 28> kLegalWords{
    "plaintiff",    "defendant",  "claimant",    "affidavit",  "subpoena",     "tort",        "indemnity",
    "jurisdiction", "litigation", "arbitration", "mediation",  "injunction",   "statutory",   "precedent",
    "covenant",     "easement",   "probate",     "fiduciary",  "estoppel",     "deposition",  "discovery",
    "counsel",      "damages",    "negligence",  "rescission", "severability", "encumbrance", "testamentary",
};

}  // namespace

const std::array<BuiltinPack, 5> kBuiltinPacks{{
    {"developer", "Software development",
     "Frameworks, tooling and code words \u2014 the stack this project itself is built on.", kDeveloperWords},
    {"accounting", "Accounting & finance", "Bookkeeping, reporting and treasury vocabulary for financial dictation.",
     kAccountingWords},
    {"business", "Business & product", "Product management, sales and operations terms for workplace dictation.",
     kBusinessWords},
    {"medical", "Medical", "Clinical vocabulary for notes, referrals and correspondence.", kMedicalWords},
    {"legal", "Legal", "Litigation, contract and property terms for legal drafting.", kLegalWords},
}};

const BuiltinPack* builtin_pack(std::string_view id) {
    for (const BuiltinPack& pack : kBuiltinPacks)
        if (pack.id == id) return &pack;
    return nullptr;
}

}  // namespace zorvik::dictionary
