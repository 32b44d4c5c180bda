#!/usr/bin/env bash
# The throwing-call check fails on each throwing form of std::filesystem planted in product code,
# names the file and line, and passes the non-throwing forms, path's own members, comments and
# strings.
set -euo pipefail
root=${1:?repository root}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/tools" "$tree/core/src/x" "$tree/platform/tests"
cp "$root/tools/check_fs_calls.py" "$tree/tools/"
check() { python3 "$tree/tools/check_fs_calls.py" "$tree"; }
plant() { printf '#include <filesystem>\nnamespace fs = std::filesystem;\nvoid f(const fs::path& p, const fs::path& q) {\n%b\n}\n' "$1" >"$tree/core/src/x/planted.cpp"; }

# Each is caught; the planted call starts on line 4.
caught=(
  'fs::exists(p);'
  'std::filesystem::create_directories(p);'
  'std::error_code ec;\nfs::remove(\n    p);'
  'bool b = fs::is_regular_file(p) && fs::file_size(q) > 0;'
  'fs::rename(p,\n           q);'
  'fs::copy_file(p, q, fs::copy_options::overwrite_existing);'
  'if (fs::is_symlink(fs::symlink_status(p))) return;'
  'auto t = fs::temp_directory_path();'
  'for (const auto& e : fs::directory_iterator(p)) (void)e;'
  'std::error_code ec;\nfor (const auto& e : fs::directory_iterator(p, ec)) (void)e;'
  'fs::recursive_directory_iterator it(p);'
  'std::error_code ec;\nfs::directory_iterator it(p, ec);\n++it;'
  'std::error_code ec;\nfs::recursive_directory_iterator it(p, ec);\nit.pop();'
  'std::error_code ec;\nfs::directory_iterator it(p, ec), end;\nfor (; it != end; it.increment(ec))\n    if (it->is_regular_file()) return;'
  'std::error_code ec;\nfs::directory_iterator it(p, ec);\nconst auto& e = *it;\nauto n = e.file_size();'
  'fs::directory_entry e(p);'
  'std::error_code ec;\nfs::directory_entry e(p, ec);\nif (e.status().type() == fs::file_type::fifo) return;'
  'std::error_code ec;\nauto n = std::distance(fs::directory_iterator(p, ec), fs::directory_iterator{});'
  'if (!is_directory(p)) return;'
)
for line in "${caught[@]}"; do
  plant "$line"
  if out=$(check); then
    printf 'not caught:\n%b\n' "$line"
    exit 1
  fi
  [[ "$out" == *"core/src/x/planted.cpp:"[4-9]": "* ]] || { printf 'unnamed: %s\n' "$out"; exit 1; }
done

# Another alias, and a using-directive that hides the name.
printf '#include <filesystem>\nnamespace stdfs = std::filesystem;\nbool f(const stdfs::path& p) { return stdfs::exists(p); }\n' \
  >"$tree/core/src/x/planted.cpp"
out=$(check) && { echo "an alias hid a throwing call"; exit 1; }
[[ "$out" == *"planted.cpp:3: std::filesystem::exists without a std::error_code throws"* ]] || { echo "unnamed: $out"; exit 1; }
printf '#include <filesystem>\nusing namespace std::filesystem;\n' >"$tree/core/src/x/planted.cpp"
check >/dev/null && { echo "using namespace std::filesystem passed"; exit 1; }

# None of these throws, nor is code.
quiet=(
  'std::error_code ec;\nfs::exists(p, ec);'
  'std::error_code ec;\nfs::remove(\n    p,\n    ec);'
  'std::error_code ignored, other;\nfs::remove_all(p, ignored);\nfs::rename(p, q, other);'
  'std::error_code ec;\nif (fs::is_symlink(fs::symlink_status(p, ec)) || fs::exists(fs::status(q, ec))) return;'
  'std::error_code ec;\nconst fs::file_status st = fs::status(p, ec);\nif (!fs::is_regular_file(st)) return;'
  'auto name = p.filename().string() + p.extension().string() + p.parent_path().stem().string();\nif (p.has_parent_path() && p.is_absolute() && !p.empty()) return;'
  'fs::path r = p.lexically_normal().lexically_relative(q);\n(void)r.replace_filename("x");'
  'std::error_code ec;\nfor (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {\n    if (it->is_regular_file(ec) && it->file_size(ec) > 0) return;\n    const auto& e = *it;\n    (void)e.status(ec);\n}'
  'std::error_code ec;\nfs::recursive_directory_iterator it(p, ec);\nit.pop(ec);'
  'fs::directory_iterator end;\nstd::error_code ec;\nfs::directory_entry e(p, ec);\n(void)e.is_directory(ec);'
  '// fs::exists(p) would throw here\n/* fs::remove(p); */\nconst char* s = "fs::create_directories(p)";\n(void)s;'
  'std::vector<int> v;\nfor (auto it = v.begin(); it != v.end(); ++it) (void)*it;\nfor (int x : v) (void)x;'
  'std::error_code ec;\nif (is_directory(p, ec)) return;\n}\nbool is_directory(int fd) {\nreturn other::is_directory(fd);'
  'std::error_code ec;\nfs::directory_iterator it(p, ec);\n}\nvoid g(std::vector<int>& v) {\nfor (auto it = v.rbegin(); it != v.rend(); ++it) (void)*it;'
)
for line in "${quiet[@]}"; do
  plant "$line"
  out=$(check) || { printf 'refused:\n%b\n%s\n' "$line" "$out"; exit 1; }
done

# Tests are not product code.
printf '#include <filesystem>\nbool f() { return std::filesystem::exists("/"); }\n' >"$tree/platform/tests/t.cpp"
check || { echo "a test file was checked"; exit 1; }
echo ok
