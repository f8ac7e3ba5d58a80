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

// In the order of testing.
constexpr KeyBinding SingleByteTable[] = {
    {"\x0D"sv, ReturnKey, Entry},
    {"cC\xBF"sv, CopyFiles, Entry},
    {"qQ\xC0"sv, QuitNow, Any},
    {"\x1B"sv, ConfirmQuit, Any},
    {"\x08"sv, BsKey, Any},
    {"\x09"sv, ToggleTag, Entry},
    {" "sv, ToggleTagAndAdvance, Entry},
    {"\x03"sv, NextPage, Entry},
    {"\x12"sv, PreviousPage, Entry},
    {"\x1A"sv, InvertTags, Entry},
    {"\\|\xB0"sv, GoToRoot, Any},
    {"\xC8"sv, PageTop, Entry},
    {",-\xCE"sv, TopOrFirstEntry, Entry},
    {"\xD9;"sv, PageBottom, Entry},
    {"+.\xDA"sv, BottomOrLastEntry, Entry},
    {"<\xA4"sv, FirstEntry, Entry},
    {"="sv, FirstEntryIfShifted, Entry},
    {">\xA1"sv, LastEntry, Entry},
    {"oO\xD7"sv, WriteFileList, Entry},
};

// The code bytes after 0x00, in the order of testing.
constexpr KeyBinding ExtendedTable[] = {
    {"\x4D\x51"sv, NextPage, Entry},      // cursor right, roll up
    {"\x4B\x49"sv, PreviousPage, Entry},  // cursor left, roll down
    {"\x47"sv, HomeKey, Entry},           // home, clear with SHIFT
    {"\x3D"sv, CommandShell, Any},        // function key 3
    {"\x48"sv, CursorUp, Entry},         {"\x50"sv, CursorDown, Entry},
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
