// Fails when a conditional operator stands in a statement that awaits.
//
// GCC 12 runs the destructor of the branch a conditional did not take when the conditional is
// part of a co_await full-expression: `co_await f(c ? std::nullopt : std::optional<QString>(s))`
// destroys a QString never built and corrupts the heap. Name the conditional's result in a local,
// then await.
//
// The check reads every .cpp and .h below the roots, leaves out comments, string and character
// literals, and looks at each co_await's statement: back to the previous `;`, block brace or
// if/while/for/switch head, and on to the statement's `;`, the brace closing its block or the end
// of the if/while/for/switch condition it stands in.
// A lambda body or other braced block holding statements inside that stretch is a function of its
// own and is skipped.
//
// Run as: check_await_conditionals [--skip <dir>]... <root>...
// Prints "<file>:<line>: <source line>" for each conditional found and exits with 1.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The text with comments and the contents of literals turned into spaces; line breaks stay,
// so offsets and line numbers still match the file.
std::string codeOnly(const std::string& text)
{
    std::string code = text;
    const std::size_t n = text.size();
    auto blank = [&code](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to && k < code.size(); ++k)
            if (code[k] != '\n')
                code[k] = ' ';
    };
    std::size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            std::size_t end = i;
            // A backslash at the end of a line continues the comment.
            while (end < n && !(text[end] == '\n' && (end == 0 || text[end - 1] != '\\')))
                ++end;
            blank(i, end);
            i = end;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            const std::size_t close = text.find("*/", i + 2);
            const std::size_t end = close == std::string::npos ? n : close + 2;
            blank(i, end);
            i = end;
        } else if (c == '"' && i > 0 && text[i - 1] == 'R' && (i < 2 || !isWordChar(text[i - 2]) || text[i - 2] == '8'
                                                                   || text[i - 2] == 'L' || text[i - 2] == 'u'
                                                                   || text[i - 2] == 'U')) {
            // A raw string: R"delim( ... )delim".
            const std::size_t open = text.find('(', i + 1);
            if (open == std::string::npos) {
                blank(i, n);
                break;
            }
            const std::string closing = ")" + text.substr(i + 1, open - i - 1) + "\"";
            const std::size_t close = text.find(closing, open + 1);
            const std::size_t end = close == std::string::npos ? n : close + closing.size();
            blank(i + 1, end - 1);
            i = end;
        } else if (c == '"' || c == '\'') {
            if (c == '\'' && i > 0 && isWordChar(text[i - 1])) {
                // A digit separator (1'000) rather than a character literal (u8'a', L'a')?
                std::size_t start = i;
                while (start > 0 && (isWordChar(text[start - 1]) || text[start - 1] == '\'' || text[start - 1] == '.'))
                    --start;
                if (std::isdigit(static_cast<unsigned char>(text[start]))) {
                    ++i;
                    continue;
                }
            }
            std::size_t end = i + 1;
            while (end < n && text[end] != c && text[end] != '\n') {
                if (text[end] == '\\')
                    ++end;
                ++end;
            }
            blank(i + 1, end);
            i = end + 1;
        } else {
            ++i;
        }
    }
    return code;
}

bool isOpener(char c) { return c == '(' || c == '[' || c == '{'; }
bool isCloser(char c) { return c == ')' || c == ']' || c == '}'; }

// The offset just past the bracket that closes the one opened at `open`, or npos.
std::size_t matchForward(const std::string& code, std::size_t open)
{
    int depth = 0;
    for (std::size_t k = open; k < code.size(); ++k) {
        if (isOpener(code[k]))
            ++depth;
        else if (isCloser(code[k]) && --depth == 0)
            return k + 1;
    }
    return std::string::npos;
}

// The offset of the bracket that opens the one closed at `close`, or npos.
std::size_t matchBackward(const std::string& code, std::size_t close)
{
    int depth = 0;
    for (std::size_t k = close + 1; k-- > 0;) {
        if (isCloser(code[k]))
            ++depth;
        else if (isOpener(code[k]) && --depth == 0)
            return k;
    }
    return std::string::npos;
}

// Whether a braced stretch holds statements of its own (a lambda body), rather than values.
bool holdsStatements(const std::string& code, std::size_t open, std::size_t end)
{
    int depth = 0;
    for (std::size_t k = open + 1; k + 1 < end; ++k) {
        if (isOpener(code[k]))
            ++depth;
        else if (isCloser(code[k]))
            --depth;
        else if (depth == 0 && code[k] == ';')
            return true;
    }
    return false;
}

std::string wordBefore(const std::string& code, std::size_t at)
{
    std::size_t end = at;
    while (end > 0 && std::isspace(static_cast<unsigned char>(code[end - 1])))
        --end;
    std::size_t start = end;
    while (start > 0 && isWordChar(code[start - 1]))
        --start;
    return code.substr(start, end - start);
}

// Where the statement holding the co_await at `at` begins.
std::size_t statementStart(const std::string& code, std::size_t at)
{
    std::size_t k = at;
    while (k > 0) {
        const char c = code[k - 1];
        if (c == ';' || c == '{' || c == '}')
            return k;
        if (c == ')' || c == ']') {
            const std::size_t open = matchBackward(code, k - 1);
            if (open == std::string::npos)
                return k;
            const std::string head = wordBefore(code, open);
            if (c == ')' && (head == "if" || head == "while" || head == "for" || head == "switch"))
                return k;
            k = open;
            continue;
        }
        if (isWordChar(c)) {
            const std::string word = wordBefore(code, k);
            if (word == "else" || word == "do" || word == "return" || word == "co_return")
                return k;
            k -= word.size();
            continue;
        }
        --k;
    }
    return 0;
}

// Adds the conditional operators in [from, to), less those in braced blocks holding statements.
void collectConditionals(const std::string& code, std::size_t from, std::size_t to, std::vector<std::size_t>* found)
{
    for (std::size_t k = from; k < to; ++k) {
        if (code[k] == '{') {
            const std::size_t end = matchForward(code, k);
            if (end != std::string::npos && holdsStatements(code, k, end)) {
                k = end - 1;
                continue;
            }
        }
        if (code[k] == '?')
            found->push_back(k);
    }
}

// The offsets of the conditional operators in the statement of the co_await at `at`.
std::vector<std::size_t> conditionalsAround(const std::string& code, std::size_t at)
{
    std::vector<std::size_t> found;
    collectConditionals(code, statementStart(code, at), at, &found);
    std::size_t end = at;
    while (end < code.size()) {
        const char c = code[end];
        if (c == ';' || c == '}')
            break;
        if (c == ')' || c == ']') {
            // Closes a bracket the co_await stands in: the statement goes on, unless the bracket
            // holds the condition of an if, while, for or switch.
            const std::size_t open = matchBackward(code, end);
            const std::string head = open == std::string::npos ? std::string() : wordBefore(code, open);
            if (open == std::string::npos || head == "if" || head == "while" || head == "for" || head == "switch")
                break;
            ++end;
            continue;
        }
        if (isOpener(c)) {
            const std::size_t close = matchForward(code, end);
            if (close == std::string::npos)
                break;
            end = close;
            continue;
        }
        ++end;
    }
    collectConditionals(code, at, end, &found);
    return found;
}

std::string lineAt(const std::string& text, std::size_t at, int* number)
{
    *number = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    const std::size_t begin = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
    const std::size_t end = text.find('\n', at);
    std::string line = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    const std::size_t first = line.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : line.substr(first);
}

int checkFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    if (text.find("co_await") == std::string::npos)
        return 0;
    const std::string code = codeOnly(text);
    std::vector<std::size_t> hits;
    for (std::size_t at = code.find("co_await"); at != std::string::npos; at = code.find("co_await", at + 1)) {
        if ((at > 0 && isWordChar(code[at - 1])) || (at + 8 < code.size() && isWordChar(code[at + 8])))
            continue;
        const std::vector<std::size_t> found = conditionalsAround(code, at);
        hits.insert(hits.end(), found.begin(), found.end());
    }
    std::sort(hits.begin(), hits.end());
    hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
    for (const std::size_t hit : hits) {
        int number = 0;
        const std::string line = lineAt(text, hit, &number);
        std::cout << path.generic_string() << ':' << number << ": " << line << '\n';
    }
    return static_cast<int>(hits.size());
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<fs::path> roots;
    std::vector<fs::path> skipped;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--skip" && a + 1 < argc)
            skipped.push_back(fs::weakly_canonical(argv[++a]));
        else
            roots.push_back(arg);
    }
    if (roots.empty()) {
        std::cerr << "usage: check_await_conditionals [--skip <dir>]... <root>...\n";
        return 2;
    }
    std::vector<fs::path> files;
    for (const fs::path& root : roots) {
        std::error_code error;
        for (fs::recursive_directory_iterator it(root, error), end; it != end && !error; it.increment(error)) {
            const fs::path here = fs::weakly_canonical(it->path());
            if (it->is_directory()
                && std::find(skipped.begin(), skipped.end(), here) != skipped.end()) {
                it.disable_recursion_pending();
                continue;
            }
            const std::string extension = it->path().extension().string();
            if (it->is_regular_file() && (extension == ".cpp" || extension == ".h"))
                files.push_back(it->path());
        }
        if (error) {
            std::cerr << "cannot read " << root.generic_string() << ": " << error.message() << '\n';
            return 2;
        }
    }
    std::sort(files.begin(), files.end());
    int found = 0;
    for (const fs::path& file : files)
        found += checkFile(file);
    if (found > 0) {
        std::cout << "a conditional operator stands in a co_await statement: name its result in a local first\n";
        return 1;
    }
    std::cout << "no conditional operator in a co_await statement\n";
    return 0;
}
