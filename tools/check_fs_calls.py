#!/usr/bin/env python3
"""Product code calls std::filesystem only in its non-throwing forms.

usage: check_fs_calls.py [REPOSITORY_ROOT]

A throwing form ends the program when it fails where nothing catches it (a folder the user
made unreadable, a file removed meanwhile): every failure must come back as a value, so each
call takes a std::error_code. This prints every throwing form in product code and fails when
there is one:
  - a free function of std::filesystem (through `std::filesystem::` or a namespace alias)
    called without a std::error_code; `exists`, `is_directory` and the other tests on a
    file_status they are given do not throw and pass;
  - a directory_iterator or recursive_directory_iterator made without a std::error_code, a
    range-for over one (its ++ throws), ++, std::next and the like on one, and pop();
  - a directory_entry made from a path, or asked about its file (`is_regular_file()`,
    `file_size()`, `status()`, ...) without a std::error_code;
  - `using namespace std::filesystem`, which would hide all of the above.
A call may be split over lines. Comments and string literals are not code. `path`'s own member
functions never throw a filesystem_error and are not flagged. The exceptions are listed below,
each with its reason.
"""
import os
import re
import sys

# (file, text on the line of the call, why it may throw)
ALLOWED = [
    ("app/gtk/webview/embed_bundle.cpp", "fs::canonical(argv[",
     "a build-time tool that embeds the page bundle; a missing page file fails the build, as it should"),
    ("app/gtk/webview/embed_bundle.cpp", "fs::relative(file, root)",
     "a build-time tool that embeds the page bundle; never part of the programs"),
]

# Product code; platform/ without its tests.
SCAN_DIRS = ["core/src", "app/logic", "app/gtk", "common/src", "common/include", "platform"]
SKIP_DIRS = ["platform/tests"]

FREE = {
    "absolute", "canonical", "weakly_canonical", "relative", "proximate", "copy", "copy_file", "copy_symlink",
    "create_directory", "create_directories", "create_hard_link", "create_symlink", "create_directory_symlink",
    "current_path", "exists", "equivalent", "file_size", "hard_link_count", "last_write_time", "permissions",
    "read_symlink", "remove", "remove_all", "rename", "resize_file", "space", "status", "symlink_status",
    "temp_directory_path", "is_block_file", "is_character_file", "is_directory", "is_empty", "is_fifo", "is_other",
    "is_regular_file", "is_socket", "is_symlink",
}
# Names only std::filesystem uses, so an unqualified call (found through the path argument) is
# one of its functions.
DISTINCT = {"weakly_canonical", "create_directories", "create_directory", "create_directory_symlink",
            "is_regular_file", "is_directory", "is_symlink", "symlink_status", "remove_all", "read_symlink",
            "copy_file", "copy_symlink", "resize_file", "hard_link_count", "temp_directory_path", "is_fifo",
            "is_block_file", "is_character_file", "is_socket", "last_write_time", "create_hard_link",
            "create_symlink"}
# These are also given a file_status, which never throws.
ON_STATUS = {"exists", "is_block_file", "is_character_file", "is_directory", "is_fifo", "is_other",
             "is_regular_file", "is_socket", "is_symlink"}
ENTRY_QUERIES = {"exists", "is_block_file", "is_character_file", "is_directory", "is_fifo", "is_other",
                 "is_regular_file", "is_socket", "is_symlink", "file_size", "hard_link_count", "last_write_time",
                 "status", "symlink_status", "refresh", "assign", "replace_filename"}
# std functions that advance an iterator they are given.
ADVANCING = {"next", "advance", "distance", "for_each", "count", "count_if", "find", "find_if", "any_of", "all_of",
             "none_of", "copy", "copy_if", "transform"}


def strip(text):
    """The code with comments and the insides of string and character literals blanked out;
    offsets and line breaks stay where they were."""
    out = list(text)
    i, n = 0, len(text)

    def blank(a, b):
        for k in range(a, b):
            if out[k] != "\n":
                out[k] = " "

    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            blank(i, j)
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            blank(i, j)
            i = j
        elif c == "#" and text[text.rfind("\n", 0, i) + 1:i].strip() == "":
            # A preprocessor line (an include's <filesystem> is not a call).
            j = i
            while True:
                j = text.find("\n", j)
                if j < 0:
                    j = n
                    break
                if text[j - 1] != "\\":
                    break
                j += 1
            blank(i, j)
            i = j
        elif c == "R" and re.match(r'R"([^ ()\\\t\n]{0,16})\(', text[i:]) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_") or text[i - 2:i] in ("u8",) or text[i - 1] in "uUL"):
            m = re.match(r'R"([^ ()\\\t\n]{0,16})\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i + m.end())
            end = n if end < 0 else end + len(m.group(1)) + 2
            blank(i + 2, end - 1)
            i = end
        elif c in "\"'":
            if c == "'" and i > 0 and (text[i - 1].isalnum()) and re.match(r"[0-9A-Fa-f]", text[i + 1:i + 2] or " "):
                i += 1  # a digit separator: 1'000
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            blank(i + 1, min(j, n))
            i = j + 1
        else:
            i += 1
    return "".join(out)


def matching(code, open_at):
    """The offset of the bracket that closes the one at `open_at`."""
    pairs = {"(": ")", "[": "]", "{": "}"}
    stack = []
    for k in range(open_at, len(code)):
        ch = code[k]
        if ch in pairs:
            stack.append(pairs[ch])
        elif ch in ")]}":
            if not stack or stack.pop() != ch:
                return -1
            if not stack:
                return k
    return -1


def split_args(inner):
    args, depth, cur = [], 0, ""
    for ch in inner:
        if ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
        if ch == "," and depth == 0:
            args.append(cur.strip())
            cur = ""
        else:
            cur += ch
    if cur.strip():
        args.append(cur.strip())
    return args


def declared(code, type_re):
    """Names declared in the file with the type `type_re` (a parameter, a variable, or several
    declared together: `std::error_code ec, ignored;`), each with where it is declared."""
    names = set()
    for m in re.finditer(r"\b" + type_re + r"\b\s*(?:const\s*)?&?\s*([A-Za-z_]\w*)", code):
        names.add((m.group(1), m.start(1)))
        rest = code[m.end():]
        while True:
            more = re.match(r"\s*(?:\{\s*\}|=\s*[^,;(){}]*)?\s*,\s*([A-Za-z_]\w*)", rest)
            if not more:
                break
            after = rest[more.end():]
            # Only a declaration statement lists more names; a parameter list goes on with types.
            if not re.match(r"\s*(?:\{\s*\}|=\s*[^,;(){}]*)?\s*[,;]", after):
                break
            names.add((more.group(1), len(code) - len(rest) + more.start(1)))
            rest = after
    return names


def last_ident(expr):
    m = re.fullmatch(r"[\w.\->\s()*]*?([A-Za-z_]\w*)", expr.strip())
    return m.group(1) if m else None


def block_end(code, offset):
    """Where the block holding `offset` closes: a name declared there is known up to it."""
    depth = 0
    for k in range(offset, len(code)):
        if code[k] == "{":
            depth += 1
        elif code[k] == "}":
            depth -= 1
            if depth < 0:
                return k
    return len(code)


class Scoped:
    """Names of one kind (directory iterators, directory entries) and where each is known."""

    def __init__(self, code):
        self.code = code
        self.spans = {}

    def add(self, name, offset):
        self.spans.setdefault(name, []).append((offset, block_end(self.code, offset)))

    def names(self):
        return list(self.spans)

    def known(self, name, at):
        return any(a <= at < b for a, b in self.spans.get(name, []))


class File:
    def __init__(self, path, code, aliases):
        self.path = path
        self.code = code
        self.lines_at = [0]
        for k, ch in enumerate(code):
            if ch == "\n":
                self.lines_at.append(k + 1)
        self.qual = r"(?:\bstd\s*::\s*filesystem|\b(?:" + "|".join(sorted(aliases)) + r"))\s*::\s*"
        self.ecs = {n for n, _ in declared(code, r"(?:std\s*::\s*)?error_code")}
        self.statuses = {n for n, _ in declared(code, r"(?:\w+\s*::\s*)*file_status")}
        for m in re.finditer(r"\bauto\s*&?\s*([A-Za-z_]\w*)\s*=\s*(?:" + self.qual + r")?(?:symlink_)?status\s*\(",
                             code):
            self.statuses.add(m.group(1))
        for m in re.finditer(r"\bauto\s*&?\s*([A-Za-z_]\w*)\s*=\s*[\w\]\)]+\s*(?:\.|->)\s*(?:symlink_)?status\s*\(",
                             code):
            self.statuses.add(m.group(1))
        self.it_re = r"(?:" + self.qual + r")?\b(recursive_)?directory_iterator\b"
        self.iters = Scoped(code)
        for name, at in declared(code, r"(?:recursive_)?directory_iterator"):
            self.iters.add(name, at)
        for m in re.finditer(r"\bauto\s*&?\s*([A-Za-z_]\w*)\s*=\s*" + self.it_re, code):
            self.iters.add(m.group(1), m.start(1))
        self.entries = Scoped(code)
        for name, at in declared(code, r"directory_entry"):
            self.entries.add(name, at)
        for it in self.iters.names():
            for m in re.finditer(r"\bauto\s*(?:const\s*)?&?\s*([A-Za-z_]\w*)\s*=\s*\*\s*" + re.escape(it) + r"\b", code):
                if self.iters.known(it, m.start()):
                    self.entries.add(m.group(1), m.start(1))
        self.hits = []

    def line_of(self, offset):
        lo, hi = 0, len(self.lines_at) - 1
        while lo < hi:
            mid = (lo + hi + 1) // 2
            if self.lines_at[mid] <= offset:
                lo = mid
            else:
                hi = mid - 1
        return lo + 1

    def hit(self, offset, what):
        self.hits.append((self.line_of(offset), what))

    def is_ec(self, arg):
        name = last_ident(arg)
        return name is not None and (name in self.ecs or re.fullmatch(r"ec|\w*_ec|ec_\w*", name) is not None)

    def is_status(self, arg):
        arg = arg.strip()
        if re.match(r"(?:" + self.qual + r")?(?:symlink_)?status\s*\(", arg):
            return True
        if re.match(r"[\w\]\)]+(?:\s*(?:\.|->)\s*\w+)*\s*(?:\.|->)\s*(?:symlink_)?status\s*\(", arg):
            return True
        return re.fullmatch(r"[A-Za-z_]\w*", arg) is not None and arg in self.statuses

    def args_at(self, open_at):
        close = matching(self.code, open_at)
        if close < 0:
            return None
        return split_args(self.code[open_at + 1:close])

    def scan(self):
        self.scan_usings()
        self.scan_free_functions()
        self.scan_iterators_made()
        self.scan_range_for()
        self.scan_advancing()
        self.scan_entries()

    def scan_usings(self):
        m = re.search(r"\busing\s+namespace\s+std\s*::\s*filesystem\b", self.code)
        if m:
            self.hit(m.start(), "using namespace std::filesystem hides which calls throw")
        for m in re.finditer(r"\busing\s+std\s*::\s*filesystem\s*::\s*(\w+)\s*;", self.code):
            if m.group(1) in FREE:
                self.hit(m.start(), f"using std::filesystem::{m.group(1)} hides which calls throw")

    def scan_free_functions(self):
        qualified = re.finditer(self.qual + r"(\w+)\s*\(", self.code)
        # Unqualified: not a member, not qualified by another namespace, not a declaration.
        bare = (m for m in re.finditer(r"\b(\w+)\s*\(", self.code)
                if m.group(1) in DISTINCT and not self.declares(m.start(1)))
        for m in list(qualified) + list(bare):
            name = m.group(1)
            if name not in FREE:
                continue
            args = self.args_at(m.end() - 1)
            if args is None or (args and self.is_ec(args[-1])):
                continue
            if name in ON_STATUS and len(args) == 1 and self.is_status(args[0]):
                continue
            self.hit(m.start(), f"std::filesystem::{name} without a std::error_code throws")

    def declares(self, at):
        """The name at `at` follows a type or `::`: a declaration, or someone else's function."""
        before = self.code[:at].rstrip()
        if before.endswith(("::", ".", "->")):
            return True
        word = re.search(r"([\w>&*]+)$", before)
        return word is not None and word.group(1) not in ("return", "co_return", "throw", "case", "else", "do")

    def scan_iterators_made(self):
        for m in re.finditer(self.it_re, self.code):
            rest = self.code[m.end():]
            made = re.match(r"\s*([A-Za-z_]\w*\s*)?([({])", rest)
            if not made:
                continue
            args = self.args_at(m.end() + made.end() - 1)
            if not args or self.is_ec(args[-1]):
                continue  # the end iterator, or one made with a std::error_code
            if made.group(1) and re.fullmatch(r"(?:const\s+)?[\w:<>]+\s*[&*]*\s*[A-Za-z_]\w*", args[0]):
                continue  # a function declared to return one
            self.hit(m.start(), f"a {m.group(1) or ''}directory_iterator made without a std::error_code throws")

    def scan_range_for(self):
        for m in re.finditer(r"\bfor\s*\(", self.code):
            open_at = m.end() - 1
            close = matching(self.code, open_at)
            if close < 0:
                continue
            inner = self.code[open_at + 1:close]
            depth, colon = 0, -1
            for k, ch in enumerate(inner):
                if ch in "([{":
                    depth += 1
                elif ch in ")]}":
                    depth -= 1
                elif ch == ";" and depth == 0:
                    colon = -1
                    break
                elif ch == ":" and depth == 0 and colon < 0 and inner[k - 1:k] != ":" and inner[k + 1:k + 2] != ":":
                    colon = k
            if colon < 0:
                continue
            decl, rng = inner[:colon], inner[colon + 1:].strip()
            over = re.search(self.it_re, rng) or (re.fullmatch(r"[A-Za-z_]\w*", rng)
                                                   and self.iters.known(rng, m.start()))
            if not over:
                continue
            self.hit(m.start(), "a range-for over a directory iterator advances it with the throwing ++")
            var = re.search(r"([A-Za-z_]\w*)\s*$", decl)
            if var:
                self.entries.add(var.group(1), open_at + 1 + var.start(1))

    def scan_advancing(self):
        for it in self.iters.names():
            e = re.escape(it)
            for m in re.finditer(r"(\+\+\s*" + e + r"\b|(?<![\w.>])" + e + r"\s*\+\+)", self.code):
                if self.iters.known(it, m.start()):
                    self.hit(m.start(), f"++ on the directory iterator {it} throws; use increment(ec)")
            for m in re.finditer(r"(?<![\w.>])" + e + r"\s*\.\s*pop\s*\(\s*\)", self.code):
                if self.iters.known(it, m.start()):
                    self.hit(m.start(), f"{it}.pop() without a std::error_code throws")
            for m in re.finditer(r"\bstd\s*::\s*(?:ranges\s*::\s*)?(\w+)\s*\(\s*" + e + r"\b", self.code):
                if m.group(1) in ADVANCING and self.iters.known(it, m.start()):
                    self.hit(m.start(), f"std::{m.group(1)} advances the directory iterator {it} with the throwing ++")
        for m in re.finditer(r"\bstd\s*::\s*(?:ranges\s*::\s*)?(\w+)\s*[({]\s*" + self.it_re, self.code):
            if m.group(1) in ADVANCING:
                self.hit(m.start(), f"std::{m.group(1)} advances a directory iterator with the throwing ++")

    def scan_entries(self):
        for m in re.finditer(r"(?:" + self.qual + r")?\bdirectory_entry\b\s*([A-Za-z_]\w*\s*)?([({])", self.code):
            args = self.args_at(m.end() - 1)
            if not args or self.is_ec(args[-1]):
                continue
            if m.group(1) and re.fullmatch(r"(?:const\s+)?[\w:<>]+\s*[&*]*\s*[A-Za-z_]\w*", args[0]):
                continue  # a function declared to return one
            self.hit(m.start(), "a directory_entry made from a path without a std::error_code throws")
        receivers = []
        for name in self.entries.names():
            receivers.append((name, r"(?<![\w.>])" + re.escape(name) + r"\s*\.\s*(\w+)\s*\(", self.entries))
        for name in self.iters.names():
            receivers.append((name, r"(?<![\w.>])" + re.escape(name) + r"\s*->\s*(\w+)\s*\(", self.iters))
            receivers.append((name, r"\(\s*\*\s*" + re.escape(name) + r"\s*\)\s*\.\s*(\w+)\s*\(", self.iters))
        for name, pattern, scope in receivers:
            for m in re.finditer(pattern, self.code):
                query = m.group(1)
                if query not in ENTRY_QUERIES or not scope.known(name, m.start()):
                    continue
                args = self.args_at(m.end() - 1)
                if args is None or (args and self.is_ec(args[-1])):
                    continue
                self.hit(m.start(), f"directory_entry::{query} without a std::error_code throws")


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    os.chdir(root)
    files = []
    for d in SCAN_DIRS:
        for base, _, names in os.walk(d):
            if any(base == skip or base.startswith(skip + "/") for skip in SKIP_DIRS):
                continue
            for name in names:
                if name.endswith((".cpp", ".h")):
                    files.append(os.path.join(base, name))
    files.sort()
    texts = {}
    aliases = {"fs"}
    for f in files:
        with open(f, encoding="utf-8", errors="replace") as h:
            texts[f] = (h.read(), None)
        code = strip(texts[f][0])
        texts[f] = (texts[f][0], code)
        for m in re.finditer(r"\bnamespace\s+([A-Za-z_]\w*)\s*=\s*(?:::\s*)?std\s*::\s*filesystem\s*;", code):
            aliases.add(m.group(1))
    bad = False
    for f in files:
        text, code = texts[f]
        checked = File(f, code, aliases)
        checked.scan()
        source_lines = text.split("\n")
        for line, what in sorted(set(checked.hits)):
            shown = source_lines[line - 1].strip()
            if any(f == a_file and a_text in source_lines[line - 1] for a_file, a_text, _ in ALLOWED):
                continue
            print(f"{f}:{line}: {what}: {shown}")
            bad = True
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
