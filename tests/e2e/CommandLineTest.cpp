// The command lines of both programs as a user types them: the version and
// the help, and every refusal with its exact text and status. orblis checks
// its IMAGE with the reader before it looks at the terminal, so these run
// without one.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "tests/fixtures/TempDir.h"

namespace orblis::testing {
namespace {

namespace fs = std::filesystem;

TEST(Version, BothProgramsPrintTheProjectVersion) {
    for (const std::string option : {"--version", "-V"}) {
        const RunResult orblis = RunProgram({ORBLIS_BINARY, option});
        EXPECT_EQ(orblis.Status, 0);
        EXPECT_EQ(orblis.Out, "orblis " ORBLIS_VERSION "\n");
        const RunResult kelvar = RunProgram({KELVAR_BINARY, option});
        EXPECT_EQ(kelvar.Status, 0);
        EXPECT_EQ(kelvar.Out, "kelvar " ORBLIS_VERSION "\n");
    }
}

// The keys of the README's key table, from its first column: the `quoted`
// ones where the cell quotes any, else the names between ", " and " / ".
std::vector<std::string> ReadmeKeys() {
    std::ifstream readme(ORBLIS_SOURCE_DIR "/README.md");
    std::string line;
    while (std::getline(readme, line) && line != "## Keys") {
    }
    std::vector<std::string> keys;
    while (std::getline(readme, line) && !line.starts_with("## ")) {
        if (!line.starts_with("| ") || line.starts_with("| Key ") || line.starts_with("|---")) {
            continue;
        }
        const std::string cell = line.substr(2, line.find(" | ") - 2);
        if (cell.find('`') != std::string::npos) {
            for (size_t open = cell.find('`'); open != std::string::npos;) {
                const size_t close = cell.find('`', open + 1);
                keys.push_back(cell.substr(open + 1, close - open - 1));
                open = cell.find('`', close + 1);
            }
            continue;
        }
        std::string rest = cell;
        for (const std::string separator : {", ", " / "}) {
            for (size_t at; (at = rest.find(separator)) != std::string::npos;) {
                rest.replace(at, separator.size(), 1, '\n');
            }
        }
        std::istringstream names(rest);
        for (std::string name; std::getline(names, name);) keys.push_back(name);
    }
    return keys;
}

std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The key column of each line of the help's key list, the text before the
// first run of two blanks after the indent.
std::vector<std::string> HelpKeyColumns(const std::string& help) {
    std::vector<std::string> columns;
    std::istringstream lines(help.substr(help.find("\nKeys:\n") + 7));
    for (std::string line; std::getline(lines, line) && line.starts_with("  ");) {
        columns.push_back(line.substr(2, line.find("  ", 2) - 2));
    }
    return columns;
}

// Whether key stands in column as a name of its own: at its start or after a
// blank, and at its end or before a blank or a comma.
bool NamesKey(const std::string& column, const std::string& key) {
    for (size_t at = column.find(key); at != std::string::npos; at = column.find(key, at + 1)) {
        const size_t end = at + key.size();
        if ((at == 0 || column[at - 1] == ' ') &&
            (end == column.size() || column[end] == ' ' || column[end] == ',')) {
            return true;
        }
    }
    return false;
}

TEST(Help, OrblisListsEveryKeyOfTheReadmesTable) {
    const std::vector<std::string> keys = ReadmeKeys();
    ASSERT_GE(keys.size(), 20u) << "the README's key table was not found";
    // The first option decides, wherever it stands among the arguments.
    for (const std::vector<std::string>& argv : std::vector<std::vector<std::string>>{
             {ORBLIS_BINARY, "--help"}, {ORBLIS_BINARY, "-h"}, {ORBLIS_BINARY, "a", "b", "-h"}}) {
        const RunResult help = RunProgram(argv);
        EXPECT_EQ(help.Status, 0);
        EXPECT_EQ(help.Err, "");
        ASSERT_TRUE(help.Out.starts_with("usage: orblis [--long-names] [IMAGE]\n")) << help.Out;
        const std::vector<std::string> columns = HelpKeyColumns(help.Out);
        std::vector<std::string> missing;
        for (const std::string& key : keys) {
            bool named = false;
            for (const std::string& column : columns) {
                named = named || NamesKey(Lower(column), Lower(key));
            }
            if (!named) missing.push_back(key);
        }
        EXPECT_EQ(missing, std::vector<std::string>{}) << help.Out;
    }
}

// A disc image of sixteen empty blocks and then the given volume descriptors
// (type 0, standard identifier, version 1), one block each.
std::string DescriptorSet(const std::vector<std::string>& identifiers) {
    std::string image(16 * 2048, '\0');
    for (const std::string& identifier : identifiers) {
        std::string block(2048, '\0');
        block.replace(1, 5, identifier);
        block[6] = '\1';
        image += block;
    }
    return image;
}

// One refusal: the program, its arguments and all it writes on standard
// error; it always ends with status 2 and writes nothing else.
struct Refusal {
    const char* Program;
    std::vector<std::string> Arguments;
    std::string Said;
};

TEST(CommandLines, EveryRefusalIsOneLineAndStatusTwo) {
    TempDir dir;
    dir.Write("notes.txt", "Shopping: milk, bread.\n");
    dir.Write("empty.iso", "");
    dir.Write("udf.iso", DescriptorSet({"BEA01", "NSR02", "TEA01"}));
    dir.MakeDir("somedir");
    const char* orblis = ORBLIS_BINARY;
    const char* kelvar = KELVAR_BINARY;
    const std::string tryOrblis = "Try 'orblis --help'.\n";
    const std::string tryKelvar = "Try 'kelvar --help'.\n";
    const Refusal cases[] = {
        // The image, checked by the reader before the terminal is looked at.
        {orblis, {"notes.txt"}, "orblis: notes.txt: not a disc image\n"},
        {orblis, {"empty.iso"}, "orblis: empty.iso: the image is empty\n"},
        {orblis, {"udf.iso"}, "orblis: udf.iso: no ISO 9660 volume descriptor: a UDF-only disc\n"},
        {orblis, {"/bin/ls"}, "orblis: /bin/ls: not a disc image\n"},
        {orblis, {"somedir"}, "orblis: somedir: Is a directory\n"},
        {orblis, {"missing.iso"}, "orblis: missing.iso: No such file or directory\n"},
        {orblis, {"--", "-x.iso"}, "orblis: -x.iso: No such file or directory\n"},
        {orblis, {"\x1B[2Jx\x9B.iso"}, "orblis: \\x1B[2Jx\\x9B.iso: No such file or directory\n"},
        // The command line.
        {orblis, {"--frobnicate"}, "orblis: unknown option '--frobnicate'\n" + tryOrblis},
        {orblis, {"-x"}, "orblis: unknown option '-x'\n" + tryOrblis},
        {orblis, {"--\x1B]0;x\x07"}, "orblis: unknown option '--\\x1B]0;x\\x07'\n" + tryOrblis},
        {orblis, {"a.iso", "b.iso"}, "orblis: extra argument 'b.iso'\n" + tryOrblis},
        // An empty IMAGE names no file: not the drive either.
        {orblis, {""}, "orblis: empty IMAGE argument\n" + tryOrblis},
        {orblis, {"--long-names", "--", ""}, "orblis: empty IMAGE argument\n" + tryOrblis},
        {orblis, {"", "--frobnicate"}, "orblis: unknown option '--frobnicate'\n" + tryOrblis},
        {orblis,
         {"notes.txt", "--frobnicate"},
         "orblis: unknown option '--frobnicate'\n" + tryOrblis},
        {orblis,
         {"a.iso", "b.iso", "c.iso", "--frobnicate"},
         "orblis: unknown option '--frobnicate'\n" + tryOrblis},
        {kelvar, {}, "kelvar: missing JOBFILE\n" + tryKelvar},
        {kelvar, {"--frobnicate"}, "kelvar: unknown option '--frobnicate'\n" + tryKelvar},
        {kelvar, {"a", "b"}, "kelvar: extra argument 'b'\n" + tryKelvar},
        {kelvar, {"--check", "x"}, "kelvar: extra argument 'x'\n" + tryKelvar},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.Said);
        std::vector<std::string> argv{c.Program};
        argv.insert(argv.end(), c.Arguments.begin(), c.Arguments.end());
        RunOptions options;
        options.WorkingDirectory = dir.Path();
        const RunResult result = RunProgram(argv, options);
        EXPECT_EQ(result.Status, 2);
        EXPECT_EQ(result.Err, c.Said);
        EXPECT_EQ(result.Out, "");
    }
    // Nothing was written: no work file, no list.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"empty.iso", "notes.txt", "somedir", "udf.iso"}));
}

}  // namespace
}  // namespace orblis::testing
