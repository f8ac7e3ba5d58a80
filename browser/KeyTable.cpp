#include "browser/KeyTable.h"

#include <algorithm>

#include "browser/Cursor.h"
#include "browser/Tagging.h"
#include "catalogue/Navigation.h"
#include "commands/Copy.h"
#include "commands/FileList.h"
#include "commands/Quit.h"
#include "commands/Shell.h"

namespace orblis {

namespace {

using namespace std::string_view_literals;

constexpr bool Entry = true;  // needs an entry under the cursor
constexpr bool Any = false;   // works on any listing, an empty one too

// The texts of --help that more than one binding shares.
constexpr std::string_view NextPageHelp = "next page";
constexpr std::string_view PreviousPageHelp = "previous page";
constexpr std::string_view CursorHelp = "move the cursor (Down on the last row: next page)";

// Searched from the top: the first binding that holds the byte wins. Keys
// names the keys a terminal sends the bytes for; the comments give the bytes
// it leaves out (the katakana of kana mode) and the PC-98's names.
constexpr KeyBinding SingleByteTable[] = {
    {"\x0D"sv, ReturnKey, Entry, "Return", "enter the directory under the cursor"},
    {"cC\xBF"sv, CopyFiles, Entry, "C",  // ｿ
     "copy the tagged files (or the one under the cursor)"},
    {"qQ\xC0"sv, QuitNow, Any, "Q", "quit"},  // ﾀ
    {"\x1B"sv, ConfirmQuit, Any, "Esc", "quit, asking first (y/n)"},
    {"\x08"sv, BsKey, Any, "Backspace", "the parent directory"},
    {"\x09"sv, ToggleTag, Entry, "Tab", "tag or untag the file"},
    {" "sv, ToggleTagAndAdvance, Entry, "Space", "tag or untag the file, then move down"},
    {"\x03"sv, NextPage, Entry, "Ctrl+C", NextPageHelp},
    {"\x12"sv, PreviousPage, Entry, "Ctrl+R", PreviousPageHelp},
    {"\x1A"sv, InvertTags, Entry, "Ctrl+Z", "invert the tags"},
    // The yen key, "|" with SHIFT, ｰ.
    {"\\|\xB0"sv, GoToRoot, Any, "\\ \u00A5 |",
     "the root, the disc read again (after a disc change)"},
    {"\xC8"sv, PageTop, Entry, "", "top of the page"},  // ﾈ: the comma key in kana mode
    {",-\xCE"sv, TopOrFirstEntry, Entry, ", -",         // ﾎ
     "top of the page (with Shift: first entry)"},
    {"\xD9;"sv, PageBottom, Entry, ";", "bottom of the page"},  // ﾙ: the period key in kana mode
    {"+.\xDA"sv, BottomOrLastEntry, Entry, ". +",               // "+" is SHIFT with semicolon; ﾚ
     "bottom of the page (with Shift: last entry)"},
    {"<\xA4"sv, FirstEntry, Entry, "<", "first entry"},                   // SHIFT with comma, ､
    {"="sv, FirstEntryIfShifted, Entry, "=", "with Shift: first entry"},  // SHIFT with minus
    {">\xA1"sv, LastEntry, Entry, ">", "last entry"},                     // SHIFT with period, ｡
    {"oO\xD7"sv, WriteFileList, Entry, "O", "append the tagged files to kelvar.lst"},  // ﾗ
};

// The code bytes after 0x00, searched in the same way.
constexpr KeyBinding ExtendedTable[] = {
    {"\x4D\x51"sv, NextPage, Entry, "Right, Page Down", NextPageHelp},       // roll up
    {"\x4B\x49"sv, PreviousPage, Entry, "Left, Page Up", PreviousPageHelp},  // roll down
    {"\x47"sv, HomeKey, Entry, "Home, Shift+Home",                           // clear with SHIFT
     "tag all or none (with Shift: invert the tags)"},
    {"\x3D"sv, CommandShell, Any, "F3", "a shell; EXIT or Ctrl+D comes back"},
    {"\x48"sv, CursorUp, Entry, "Up", CursorHelp},
    {"\x50"sv, CursorDown, Entry, "Down", CursorHelp},
};

const KeyBinding* Find(std::span<const KeyBinding> table, char byte) {
    for (const KeyBinding& binding : table) {
        if (binding.KeyBytes.find(byte) != std::string_view::npos) return &binding;
    }
    return nullptr;
}

}  // namespace

std::span<const KeyBinding> SingleByteKeys() { return SingleByteTable; }
std::span<const KeyBinding> ExtendedKeys() { return ExtendedTable; }

std::vector<KeyHelpLine> KeyHelpLines() {
    std::vector<KeyHelpLine> lines;
    for (const std::span<const KeyBinding> table : {ExtendedKeys(), SingleByteKeys()}) {
        for (const KeyBinding& binding : table) {
            if (binding.Keys.empty()) continue;
            auto line = std::find_if(lines.begin(), lines.end(),
                                     [&](const KeyHelpLine& l) { return l.Does == binding.Does; });
            if (line == lines.end()) {
                lines.push_back({std::string(binding.Keys), binding.Does});
            } else {
                line->Keys += ", ";
                line->Keys += binding.Keys;
            }
        }
    }
    return lines;
}

const KeyBinding* FindKeyBinding(std::string_view keyText) {
    if (keyText.size() == 1) return Find(SingleByteTable, keyText[0]);
    if (keyText.size() == 2 && keyText[0] == '\0') return Find(ExtendedTable, keyText[1]);
    return nullptr;
}

}  // namespace orblis
