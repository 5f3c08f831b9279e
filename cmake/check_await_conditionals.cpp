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
// Braces that stand inside the statement's expression (a braced temporary, `Holder{c ? a : b}`,
// or a lambda among a call's arguments) do not end it; a lambda body or other braced block
// holding statements inside that stretch is a function of its own and is skipped.
// Macros are looked into: one whose body awaits awaits wherever it is used (each use is looked at
// as a co_await, its arguments included, and its body on its own), and one whose body holds a
// conditional is a conditional wherever it is used.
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

// The innermost bracket still open at `at`, or npos.
std::size_t enclosingOpener(const std::string& code, std::size_t at)
{
    int depth = 0;
    for (std::size_t k = at; k-- > 0;) {
        if (isCloser(code[k]))
            ++depth;
        else if (isOpener(code[k]) && depth-- == 0)
            return k;
    }
    return std::string::npos;
}

std::size_t skipSpaceBack(const std::string& code, std::size_t at)
{
    while (at > 0 && std::isspace(static_cast<unsigned char>(code[at - 1])))
        --at;
    return at;
}

// Whether the brace opened at `open` stands inside an expression (a braced temporary or
// initialiser, a lambda) rather than opening a block of statements (a function, if, loop, try or
// bare block body, a class).
bool braceInExpression(const std::string& code, std::size_t open)
{
    const std::size_t outer = enclosingOpener(code, open);
    if (outer != std::string::npos && (code[outer] == '(' || code[outer] == '['))
        return true;  // among a call's arguments or in brackets: a value
    const std::size_t end = skipSpaceBack(code, open);
    if (end == 0)
        return false;
    const char before = code[end - 1];
    if (isWordChar(before)) {
        const std::string word = wordBefore(code, end);
        if (word == "else" || word == "do" || word == "try" || word == "const" || word == "noexcept"
            || word == "override" || word == "final")
            return false;
        const std::string kind = wordBefore(code, end - word.size());
        if (kind == "struct" || kind == "class" || kind == "union" || kind == "enum" || kind == "namespace"
            || word == "namespace")
            return false;
        return true;  // Holder{...}, return {...}, a mutable lambda
    }
    if (before == ']' || before == '>' || before == '=' || before == ',' || before == '(')
        return true;  // a lambda without parameters, Type<T>{...}, x = {...}, f(a, {...})
    if (before == ')') {
        // A lambda's parameters, or the head of an if, a loop, a catch or a function.
        const std::size_t params = matchBackward(code, end - 1);
        if (params == std::string::npos)
            return false;
        const std::size_t head = skipSpaceBack(code, params);
        return head > 0 && code[head - 1] == ']';
    }
    return false;
}

// Where the statement holding the co_await at `at` begins.
std::size_t statementStart(const std::string& code, std::size_t at)
{
    std::size_t k = at;
    while (k > 0) {
        const char c = code[k - 1];
        if (c == ';')
            return k;
        if (c == '{') {
            // An initialiser the co_await stands in goes on; a block's brace begins the statement.
            const std::size_t end = matchForward(code, k - 1);
            if (end != std::string::npos && !holdsStatements(code, k - 1, end) && braceInExpression(code, k - 1)) {
                --k;
                continue;
            }
            return k;
        }
        if (c == '}') {
            // A braced temporary or a lambda earlier in the same expression; else a block ends here.
            const std::size_t open = matchBackward(code, k - 1);
            if (open != std::string::npos && braceInExpression(code, open)) {
                k = open;
                continue;
            }
            return k;
        }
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

// The macros whose body holds a conditional: a use of one is a conditional where it stands.
std::vector<std::string>& conditionalMacros()
{
    static std::vector<std::string> names;
    return names;
}

// Whether a macro named in conditionalMacros() is used at k.
bool conditionalMacroAt(const std::string& code, std::size_t k)
{
    if (!isWordChar(code[k]) || (k > 0 && isWordChar(code[k - 1])))
        return false;
    for (const std::string& name : conditionalMacros())
        if (code.compare(k, name.size(), name) == 0 && (k + name.size() >= code.size() || !isWordChar(code[k + name.size()])))
            return true;
    return false;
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
        if (code[k] == '?' || conditionalMacroAt(code, k))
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

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

bool hasWord(const std::string& code, std::size_t from, std::size_t to, const std::string& word)
{
    for (std::size_t at = code.find(word, from); at != std::string::npos && at + word.size() <= to;
         at = code.find(word, at + 1)) {
        if ((at == 0 || !isWordChar(code[at - 1])) && (at + word.size() >= code.size() || !isWordChar(code[at + word.size()])))
            return true;
    }
    return false;
}

// A preprocessor directive: where it starts and ends (its continued lines included), and for a
// #define the macro's name and where its body starts.
struct Directive {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string macro;
    std::size_t body = 0;
};

std::vector<Directive> directivesOf(const std::string& code)
{
    std::vector<Directive> found;
    std::size_t line = 0;
    while (line < code.size()) {
        std::size_t k = line;
        while (k < code.size() && (code[k] == ' ' || code[k] == '\t'))
            ++k;
        std::size_t next = code.find('\n', line);
        if (k < code.size() && code[k] == '#') {
            // The directive goes on while a line ends in a backslash.
            while (next != std::string::npos && next > 0 && code[next - 1] == '\\')
                next = code.find('\n', next + 1);
            Directive d;
            d.begin = k;
            d.end = next == std::string::npos ? code.size() : next;
            std::size_t w = k + 1;
            while (w < d.end && std::isspace(static_cast<unsigned char>(code[w])))
                ++w;
            if (code.compare(w, 6, "define") == 0 && w + 6 < d.end && std::isspace(static_cast<unsigned char>(code[w + 6]))) {
                w += 6;
                while (w < d.end && std::isspace(static_cast<unsigned char>(code[w])))
                    ++w;
                const std::size_t nameStart = w;
                while (w < d.end && isWordChar(code[w]))
                    ++w;
                d.macro = code.substr(nameStart, w - nameStart);
                if (w < d.end && code[w] == '(')
                    w = std::min(d.end, code.find(')', w) == std::string::npos ? d.end : code.find(')', w) + 1);
                d.body = w;
            }
            found.push_back(d);
        }
        if (next == std::string::npos)
            break;
        line = next + 1;
    }
    return found;
}

// The names of the macros whose body awaits, and of those whose body holds a conditional.
void collectMacros(const fs::path& path, std::vector<std::string>* awaiting, std::vector<std::string>* conditional)
{
    const std::string text = readFile(path);
    if (text.find("#") == std::string::npos)
        return;
    const std::string code = codeOnly(text);
    for (const Directive& d : directivesOf(code)) {
        if (d.macro.empty())
            continue;
        if (hasWord(code, d.body, d.end, "co_await"))
            awaiting->push_back(d.macro);
        if (code.find('?', d.body) < d.end)
            conditional->push_back(d.macro);
    }
}

void blankRange(std::string* code, std::size_t from, std::size_t to)
{
    for (std::size_t k = from; k < to && k < code->size(); ++k)
        if ((*code)[k] != '\n')
            (*code)[k] = ' ';
}

// The conditionals of every co_await statement in code.
void conditionalsOfAwaits(const std::string& code, std::vector<std::size_t>* hits)
{
    for (std::size_t at = code.find("co_await"); at != std::string::npos; at = code.find("co_await", at + 1)) {
        if ((at > 0 && isWordChar(code[at - 1])) || (at + 8 < code.size() && isWordChar(code[at + 8])))
            continue;
        const std::vector<std::size_t> found = conditionalsAround(code, at);
        hits->insert(hits->end(), found.begin(), found.end());
    }
}

int checkFile(const fs::path& path, const std::vector<std::string>& awaitingMacros)
{
    const std::string text = readFile(path);
    const std::string all = codeOnly(text);
    // Directives are no statements: the code is read without them, and each macro body that
    // awaits is read on its own.
    std::string code = all;
    std::vector<std::size_t> hits;
    for (const Directive& d : directivesOf(all)) {
        blankRange(&code, d.begin, d.end);
        if (d.macro.empty() || !hasWord(all, d.body, d.end, "co_await"))
            continue;
        std::string body(all.size(), ' ');
        for (std::size_t k = 0; k < all.size(); ++k)
            body[k] = (k >= d.body && k < d.end && all[k] != '\\') || all[k] == '\n' ? all[k] : ' ';
        conditionalsOfAwaits(body, &hits);
    }
    conditionalsOfAwaits(code, &hits);
    // A use of a macro that awaits is a co_await: its arguments and its statement are looked at.
    for (const std::string& name : awaitingMacros) {
        for (std::size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1)) {
            if ((at > 0 && isWordChar(code[at - 1])) || (at + name.size() < code.size() && isWordChar(code[at + name.size()])))
                continue;
            const std::vector<std::size_t> found = conditionalsAround(code, at);
            hits.insert(hits.end(), found.begin(), found.end());
        }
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
    std::vector<std::string> awaitingMacros;
    for (const fs::path& file : files)
        collectMacros(file, &awaitingMacros, &conditionalMacros());
    for (std::vector<std::string>* names : {&awaitingMacros, &conditionalMacros()}) {
        std::sort(names->begin(), names->end());
        names->erase(std::unique(names->begin(), names->end()), names->end());
    }
    int found = 0;
    for (const fs::path& file : files)
        found += checkFile(file, awaitingMacros);
    if (found > 0) {
        std::cout << "a conditional operator stands in a co_await statement: name its result in a local first\n";
        return 1;
    }
    std::cout << "no conditional operator in a co_await statement\n";
    return 0;
}
