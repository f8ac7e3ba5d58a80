#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/KeySequences.h"

namespace orblis::platform {

void PrintTo(const MappedKey& key, std::ostream* out);

namespace {

using std::string_literals::operator""s;

// Between two reads: the escape delay passes with nothing more.
const std::string Late = "(escape delay)";

struct SequenceCase {
    const char* Label;
    std::vector<std::string> Reads;  // the bytes of each read from the terminal, or Late
    std::vector<MappedKey> Keys;     // what the reader delivers, keys with no text left out
    KeyboardKind Kind = KeyboardKind::Xterm;
    KeySequenceReader::ListedKeys Listed = {};
};

void PrintTo(const SequenceCase& c, std::ostream* out) { *out << c.Label; }

// Feeds the reads one by one, taking every key that is complete after each;
// after the last the escape delay passes.
std::vector<MappedKey> Read(const SequenceCase& c) {
    KeySequenceReader reader(c.Kind, c.Listed);
    std::vector<MappedKey> keys;
    auto take = [&](bool late) {
        while (std::optional<MappedKey> key = reader.Next(late)) {
            if (!key->Text.empty()) keys.push_back(*key);
        }
    };
    for (const std::string& read : c.Reads) {
        if (read == Late) {
            take(true);
            continue;
        }
        reader.Feed(read);
        take(false);
    }
    take(true);
    EXPECT_FALSE(reader.Holding()) << c.Label;
    return keys;
}

class KeySequences : public testing::TestWithParam<SequenceCase> {};

TEST_P(KeySequences, DeliverTheKeysTheTerminalMeant) {
    const SequenceCase& c = GetParam();
    EXPECT_EQ(Read(c), c.Keys) << c.Label;
}

MappedKey Code(char code, bool shift = false) { return {std::string{'\0', code}, shift}; }
MappedKey Text(std::string text, bool shift = false) { return {std::move(text), shift}; }

const MappedKey Up = Code(0x48);
const MappedKey Down = Code(0x50);
const MappedKey Left = Code(0x4B);
const MappedKey Right = Code(0x4D);
const MappedKey PageUp = Code(0x49);
const MappedKey PageDown = Code(0x51);
const MappedKey Home = Code(0x47);
const MappedKey Insert = Code(0x52);
const MappedKey Delete = Code(0x53);
const MappedKey Esc = Text("\x1B");
const MappedKey Enter = Text("\r");
const MappedKey X = Text("x");
MappedKey Shifted(MappedKey key) {
    key.Shift = true;
    return key;
}
MappedKey F(int n) { return Code(char(0x3B + n - 1)); }
MappedKey ShiftF(int n) { return Code(char(0x54 + n - 1), true); }

constexpr KeyboardKind Shifting = KeyboardKind::ShiftedFunctionKeys;

// xterm and VTE: the cursor keys in both cursor modes, xterm's modifier
// parameter, function keys, and the keypad in application mode.
INSTANTIATE_TEST_SUITE_P(
    Xterm, KeySequences,
    testing::Values(
        SequenceCase{"arrows, normal mode", {"\x1B[A\x1B[B\x1B[C\x1B[D"}, {Up, Down, Right, Left}},
        SequenceCase{
            "arrows, application mode", {"\x1BOA\x1BOB\x1BOC\x1BOD"}, {Up, Down, Right, Left}},
        SequenceCase{
            "Home in both modes, End in both", {"\x1B[H\x1BOH\x1B[Fx\x1BOF"}, {Home, Home, X}},
        SequenceCase{"every modifier of an arrow",
                     {"\x1B[1;2A\x1B[1;3A\x1B[1;4A\x1B[1;5A\x1B[1;6A\x1B[1;7A\x1B[1;8A\x1B[1;16A"},
                     {Shifted(Up), Up, Shifted(Up), Up, Shifted(Up), Up, Shifted(Up), Shifted(Up)}},
        SequenceCase{"modified keys of every kind",
                     {"\x1B[1;5B\x1B[1;6C\x1B[1;3D\x1B[1;2H\x1B[1;5H\x1B[1;2F\x1B[3;2~\x1B[3;5~"
                      "\x1B[2;2~\x1B[5;2~\x1B[6;5~"},
                     {Down, Shifted(Right), Left, Shifted(Home), Home, Shifted(Delete), Delete,
                      Shifted(Insert), Shifted(PageUp), PageDown}},
        SequenceCase{"modifier past Meta, three parameters, a first parameter not 1",
                     {"\x1B[1;17A\x1B[1;2;3A\x1B[2;2Ax"},
                     {X}},
        SequenceCase{"older xterm's modifier after ESC O",
                     {"\x1BO2A\x1BO5B\x1BO2P"},
                     {Shifted(Up), Down, ShiftF(1)}},
        SequenceCase{
            "editing keys", {"\x1B[2~\x1B[3~\x1B[5~\x1B[6~"}, {Insert, Delete, PageUp, PageDown}},
        SequenceCase{"F1 to F12",
                     {"\x1BOP\x1BOQ\x1BOR\x1BOS\x1B[15~\x1B[17~\x1B[18~\x1B[19~\x1B[20~\x1B[21~"
                      "\x1B[23~\x1B[24~"},
                     {F(1), F(2), F(3), F(4), F(5), F(6), F(7), F(8), F(9), F(10)}},
        SequenceCase{"Shift with F1, F3, F5, F10, F11",
                     {"\x1B[1;2P\x1B[1;2R\x1B[15;2~\x1B[21;2~\x1B[23;2~"},
                     {ShiftF(1), ShiftF(3), ShiftF(5), ShiftF(10)}},
        SequenceCase{"Ctrl, Alt and Meta with function keys",
                     {"\x1B[1;5R\x1B[1;3R\x1B[15;9~\x1B[1;6Px"},
                     {X}},
        SequenceCase{"Shift+Tab", {"\x1B[Z"}, {Shifted(Text("\t"))}},
        SequenceCase{"keypad 5", {"\x1B[E\x1BOE\x1B[1;2Ex"}, {X}},
        SequenceCase{
            "keypad Enter and operators in application mode",
            {"\x1BOM\x1BOk\x1BOm\x1BOj\x1BOo\x1BOl\x1BOn\x1BOX"},
            {Enter, Text("+"), Text("-"), Text("*"), Text("/"), Text(","), Text("."), Text("=")}},
        SequenceCase{"keypad digits in application mode",
                     {"\x1BOp\x1BOq\x1BOr\x1BOs\x1BOt\x1BOu\x1BOv\x1BOw\x1BOx\x1BOy"},
                     {Text("0"), Text("1"), Text("2"), Text("3"), Text("4"), Text("5"), Text("6"),
                      Text("7"), Text("8"), Text("9")}},
        SequenceCase{"modified keypad keys",
                     {"\x1BO2M\x1BO5k\x1BO1;2p"},
                     {Shifted(Enter), Text("+"), Shifted(Text("0"))}}));

// The VT220's own keyboard and PuTTY's default one: editing keys and
// function keys as ESC [ code ~.
INSTANTIATE_TEST_SUITE_P(
    Vt220AndPutty, KeySequences,
    testing::Values(
        SequenceCase{"Find, Insert, Remove, Select, Prev, Next",
                     {"\x1B[1~\x1B[2~\x1B[3~\x1B[4~x\x1B[5~\x1B[6~"},
                     {Home, Insert, Delete, X, PageUp, PageDown}},
        SequenceCase{"F1 to F5 as PuTTY sends them",
                     {"\x1B[11~\x1B[12~\x1B[13~\x1B[14~\x1B[15~"},
                     {F(1), F(2), F(3), F(4), F(5)}},
        SequenceCase{"F13 to F20 with Help and Do deliver nothing",
                     {"\x1B[25~\x1B[26~\x1B[28~\x1B[29~\x1B[31~\x1B[32~\x1B[33~\x1B[34~x"},
                     {X}},
        SequenceCase{"PuTTY's Shift+F1 to Shift+F10",
                     {"\x1B[23~\x1B[24~\x1B[25~\x1B[26~\x1B[28~\x1B[29~\x1B[31~\x1B[32~\x1B[33~"
                      "\x1B[34~"},
                     {ShiftF(1), ShiftF(2), ShiftF(3), ShiftF(4), ShiftF(5), ShiftF(6), ShiftF(7),
                      ShiftF(8), ShiftF(9), ShiftF(10)},
                     Shifting},
        SequenceCase{"codes between the keys",
                     {"\x1B[16~\x1B[22~\x1B[27~\x1B[30~\x1B[35~\x1B[0~\x1B[~x"},
                     {X}}));

// rxvt: Home and End as 7 and 8, "$" "^" "@" for Shift, Ctrl and both,
// lower-case finals for modified arrows, Alt as an ESC before the sequence.
INSTANTIATE_TEST_SUITE_P(
    Rxvt, KeySequences,
    testing::Values(SequenceCase{"Home and End", {"\x1B[7~\x1B[8~x"}, {Home, X}, Shifting},
                    SequenceCase{"Shift and Ctrl forms of editing keys",
                                 {"\x1B[7$\x1B[7^\x1B[7@\x1B[2$\x1B[3$\x1B[5$\x1B[6^\x1B[8$x"},
                                 {Shifted(Home), Home, Shifted(Home), Shifted(Insert),
                                  Shifted(Delete), Shifted(PageUp), PageDown, X},
                                 Shifting},
                    SequenceCase{"Shift+arrows and Ctrl+arrows",
                                 {"\x1B[a\x1B[b\x1B[c\x1B[d\x1BOa\x1BOb\x1BOc\x1BOd"},
                                 {Shifted(Up), Shifted(Down), Shifted(Right), Shifted(Left), Up,
                                  Down, Right, Left},
                                 Shifting},
                    SequenceCase{
                        "function keys, Shift and Ctrl with them",
                        {"\x1B[11~\x1B[13~\x1B[21~\x1B[23~\x1B[34~\x1B[11^\x1B[23$\x1B[13$x"},
                        {F(1), F(3), F(10), ShiftF(1), ShiftF(10), ShiftF(3), X},
                        Shifting},
                    SequenceCase{"Alt with an arrow, a keypad key and a function key",
                                 {"\x1B\x1B[A\x1B\x1BOB\x1B\x1BOM\x1B\x1B[13~x"},
                                 {Up, Down, Enter, X},
                                 Shifting}));

// The Linux console: F1 to F5 as ESC [ [ A to E, Shift+F1 to Shift+F10 as
// F11 to F20, keypad 5 as ESC [ G.
INSTANTIATE_TEST_SUITE_P(
    LinuxConsole, KeySequences,
    testing::Values(SequenceCase{"F1 to F5",
                                 {"\x1B[[A\x1B[[B\x1B[[C\x1B[[D\x1B[[E"},
                                 {F(1), F(2), F(3), F(4), F(5)},
                                 Shifting},
                    SequenceCase{
                        "an unknown key of that form", {"\x1B[[Fx\x1B[[\r"}, {X, Enter}, Shifting},
                    SequenceCase{"F6 to F10", {"\x1B[17~\x1B[21~"}, {F(6), F(10)}, Shifting},
                    SequenceCase{"Shift+F1, Shift+F3, Shift+F10",
                                 {"\x1B[23~\x1B[25~\x1B[34~"},
                                 {ShiftF(1), ShiftF(3), ShiftF(10)},
                                 Shifting},
                    SequenceCase{"editing keys and keypad 5",
                                 {"\x1B[1~\x1B[4~\x1B[2~\x1B[3~\x1B[5~\x1B[6~\x1B[Gx"},
                                 {Home, Insert, Delete, PageUp, PageDown, X},
                                 Shifting}));

// tmux and GNU screen pass on keys in their own xterm-like forms; Alt with a
// character is ESC and the character.
INSTANTIATE_TEST_SUITE_P(
    TmuxAndScreen, KeySequences,
    testing::Values(
        SequenceCase{"Home and End as tmux and screen send them", {"\x1B[1~\x1B[4~x"}, {Home, X}},
        SequenceCase{"Alt with letters, digits, punctuation",
                     {"\x1B"
                      "a\x1B"
                      "A\x1B"
                      "1\x1B"
                      ",\x1B"
                      "qx"},
                     {X}},
        SequenceCase{"Alt with control keys", {"\x1B\x01\x1B\x7F\x1B\r\x1B\t\x1B x"}, {X}},
        SequenceCase{"Alt with a character of two bytes and of three",
                     {"\x1B\xC3\xB6\x1B\xEF\xBD\x99x"},
                     {X}},
        SequenceCase{"Alt with Esc", {"\x1B\x1B"}, {}},
        SequenceCase{"Alt with ESC, then a letter", {"\x1B\x1Bx"}, {X}}));

// Sequences that name no key: dropped whole, and what follows is read.
INSTANTIATE_TEST_SUITE_P(
    Unknown, KeySequences,
    testing::Values(
        SequenceCase{"CSI with a code no key has", {"\x1B[99~x"}, {X}},
        SequenceCase{"CSI with private parameters (a device reply, SGR mouse)",
                     {"\x1B[?1;2c\x1B[<0;10;5Mx"},
                     {X}},
        SequenceCase{"CSI u and xterm's modified ordinary keys", {"\x1B[97;5u\x1B[27;5;13~x"}, {X}},
        SequenceCase{"CSI with sub-parameters", {"\x1B[1:2Ax"}, {X}},
        SequenceCase{"CSI with an intermediate byte", {"\x1B[1 qx"}, {X}},
        SequenceCase{"CSI with a parameter too large", {"\x1B[99999999999999999999Ax"}, {X}},
        SequenceCase{
            "a pasted text between its marks", {"\x1B[200~ab\x1B[201~"}, {Text("a"), Text("b")}},
        SequenceCase{"SS3 with a final no key has", {"\x1BOz\x1BOZ\x1BO9;9Ax"}, {X}},
        SequenceCase{"OSC ended by BEL and by ST",
                     {"\x1B]11;rgb:0000/0000/0000\x07\x1B]0;title\x1B\\x"},
                     {X}},
        SequenceCase{"DCS, SOS, PM and APC",
                     {"\x1BP1$r0m\x1B\\\x1BXs\x1B\\\x1B^p\x1B\\\x1B_Gi=1\x1B\\x"},
                     {X}},
        SequenceCase{"a control byte breaks a string off and is read", {"\x1B]0;title\r"}, {Enter}},
        SequenceCase{"an ESC breaks a string off and starts a sequence", {"\x1B]0;t\x1B[A"}, {Up}},
        SequenceCase{"a control byte breaks a CSI off and is read", {"\x1B[1;\r"}, {Enter}},
        SequenceCase{"ESC O and a byte that ends no sequence", {"\x1BO\r"}, {Enter}},
        SequenceCase{"a CSI that never ends", {"\x1B[" + std::string(100, '1') + "Ax"}, {X}}));

// The escape delay: what a read leaves open waits for the next read until the
// delay has passed.
INSTANTIATE_TEST_SUITE_P(
    Timing, KeySequences,
    testing::Values(
        SequenceCase{"a lone ESC", {"\x1B"}, {Esc}},
        SequenceCase{"ESC twice with the delay between", {"\x1B", Late, "\x1B"}, {Esc, Esc}},
        SequenceCase{"ESC at the end of a read, its sequence in the next", {"\x1B", "[A"}, {Up}},
        SequenceCase{"a sequence split in its parameters", {"\x1B[1;", "5", "A"}, {Up}},
        SequenceCase{"a key, then ESC split from its keypad Enter", {"x\x1B", "OM"}, {X, Enter}},
        SequenceCase{"ESC, the delay, then a letter", {"\x1B", Late, "x"}, {Esc, X}},
        SequenceCase{"ESC, the delay, then the rest of a sequence",
                     {"\x1B", Late, "[A"},
                     {Esc, Text("["), Text("A")}},
        SequenceCase{"a sequence cut off by the delay", {"\x1B[1;5", Late, "x"}, {X}},
        SequenceCase{"ESC [ and ESC O cut off by the delay",
                     {"\x1B[", Late, "\x1BO", Late, "A"},
                     {Text("A")}},
        SequenceCase{"a string cut off by the delay", {"\x1B]0;tit", Late, "x"}, {X}},
        SequenceCase{"a string split between reads", {"\x1B]0;ti", "tle\x1B", "\\x"}, {X}},
        SequenceCase{"Alt with a character split between reads", {"\x1B\xC3", "\xB6x"}, {X}},
        SequenceCase{"ESC, the delay, then a sequence", {"\x1B", Late, "\x1BOA"}, {Esc, Up}}));

// Characters: UTF-8, whole or split, and bytes that are none.
INSTANTIATE_TEST_SUITE_P(
    Characters, KeySequences,
    testing::Values(
        SequenceCase{"ASCII and control keys",
                     {"a \t\r\n\x7F\x08\x03"},
                     {Text("a"), Text(" "), Text("\t"), Enter, Enter, Text("\x08"), Text("\x08"),
                      Text("\x03")}},
        SequenceCase{"full-width y, half-width so, yen sign",
                     {"\xEF\xBD\x99\xEF\xBD\xBF\xC2\xA5"},
                     {Text("\x82\x99"), Text("\xBF"), Text("\x5C")}},
        SequenceCase{"a character split between reads", {"\xEF\xBD", "\x99"}, {Text("\x82\x99")}},
        SequenceCase{"a character cut off by the delay", {"\xEF\xBD", Late, "x"}, {X}},
        SequenceCase{"a character that Shift-JIS lacks", {"\xC3\xA9x"}, {X}},
        SequenceCase{"bytes that start no character",
                     {"\x80\xBF\xC0\xAF\xFFx\xED\xA0\x80\xF4\x90\x80\x80x"},
                     {X, X}}));

// The terminfo entry's own sequences count where the grammar names no key,
// and never over what it names.
const KeySequenceReader::ListedKeys Vt52Keys = {{"\x1B"
                                                 "A",
                                                 Up},
                                                {"\x1B"
                                                 "H",
                                                 Home}};
INSTANTIATE_TEST_SUITE_P(Listed, KeySequences,
                         testing::Values(SequenceCase{"a listed sequence of ESC and a letter",
                                                      {"\x1B"
                                                       "A\x1B"
                                                       "H\x1B"
                                                       "a"},
                                                      {Up, Home},
                                                      KeyboardKind::Xterm,
                                                      Vt52Keys},
                                         SequenceCase{"a listed sequence the grammar does not name",
                                                      {"\x1B[99z"},
                                                      {Home},
                                                      KeyboardKind::Xterm,
                                                      {{"\x1B[99z", Home}}},
                                         SequenceCase{
                                             "a listed sequence the grammar names otherwise",
                                             {"\x1B[25~x\x1BOw"},
                                             {X, Text("7")},
                                             KeyboardKind::Xterm,
                                             {{"\x1B[25~", ShiftF(1)}, {"\x1BOw", Home}}},
                                         SequenceCase{"a listed prefix of a longer sequence",
                                                      {"\x1B[<0;1;1Mx"},
                                                      {X},
                                                      KeyboardKind::Xterm,
                                                      {{"\x1B[<", Home}}}));

}  // namespace
}  // namespace orblis::platform
