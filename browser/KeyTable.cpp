#include "browser/KeyTable.h"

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

// Searched from the top: the first binding that holds the byte wins.
constexpr KeyBinding SingleByteTable[] = {
    {"\x0D"sv, ReturnKey, Entry},            // Return
    {"cC\xBF"sv, CopyFiles, Entry},          // C, ｿ in kana mode
    {"qQ\xC0"sv, QuitNow, Any},              // Q, ﾀ
    {"\x1B"sv, ConfirmQuit, Any},            // ESC
    {"\x08"sv, BsKey, Any},                  // BS
    {"\x09"sv, ToggleTag, Entry},            // TAB
    {" "sv, ToggleTagAndAdvance, Entry},     // space bar
    {"\x03"sv, NextPage, Entry},             // CTRL+C
    {"\x12"sv, PreviousPage, Entry},         // CTRL+R
    {"\x1A"sv, InvertTags, Entry},           // CTRL+Z
    {"\\|\xB0"sv, GoToRoot, Any},            // the yen key; "|" with SHIFT, ｰ in kana mode
    {"\xC8"sv, PageTop, Entry},              // ﾈ: the comma key in kana mode
    {",-\xCE"sv, TopOrFirstEntry, Entry},    // comma, minus, ﾎ
    {"\xD9;"sv, PageBottom, Entry},          // ﾙ: the period key in kana mode; semicolon
    {"+.\xDA"sv, BottomOrLastEntry, Entry},  // SHIFT with semicolon, period, ﾚ
    {"<\xA4"sv, FirstEntry, Entry},          // SHIFT with comma, ､
    {"="sv, FirstEntryIfShifted, Entry},     // SHIFT with minus
    {">\xA1"sv, LastEntry, Entry},           // SHIFT with period, ｡
    {"oO\xD7"sv, WriteFileList, Entry},      // O, ﾗ
};

// The code bytes after 0x00, searched in the same way.
constexpr KeyBinding ExtendedTable[] = {
    {"\x4D\x51"sv, NextPage, Entry},      // cursor right, roll up
    {"\x4B\x49"sv, PreviousPage, Entry},  // cursor left, roll down
    {"\x47"sv, HomeKey, Entry},           // home, clear with SHIFT
    {"\x3D"sv, CommandShell, Any},        // function key 3
    {"\x48"sv, CursorUp, Entry},          // cursor up
    {"\x50"sv, CursorDown, Entry},        // cursor down
};

const KeyBinding* Find(std::span<const KeyBinding> table, char byte) {
    for (const KeyBinding& binding : table) {
        if (binding.Bytes.find(byte) != std::string_view::npos) return &binding;
    }
    return nullptr;
}

}  // namespace

std::span<const KeyBinding> SingleByteKeys() { return SingleByteTable; }
std::span<const KeyBinding> ExtendedKeys() { return ExtendedTable; }

const KeyBinding* FindKeyBinding(std::string_view keyText) {
    if (keyText.size() == 1) return Find(SingleByteTable, keyText[0]);
    if (keyText.size() == 2 && keyText[0] == '\0') return Find(ExtendedTable, keyText[1]);
    return nullptr;
}

}  // namespace orblis
