#pragma once

// The fixed texts of the screen, as the Shift-JIS bytes the console is given.
// Each constant carries its text and its length in bytes (= columns) in a comment.

#include <string_view>

namespace orblis {

// Return (6 bytes)
inline constexpr std::string_view HelpReturnKey{"Return", 6};
// ディレクトリ移動   (18 bytes)
inline constexpr std::string_view HelpReturnText{
    "\x83"
    "f"
    "\x83"
    "B"
    "\x83"
    "\x8C"
    "\x83"
    "N"
    "\x83"
    "g"
    "\x83"
    "\x8A"
    "\x88"
    "\xDA"
    "\x93"
    "\xAE"
    "  ",
    18};
// BS (2 bytes)
inline constexpr std::string_view HelpBsKey{"BS", 2};
// 親ディレクトリへ   (18 bytes)
inline constexpr std::string_view HelpBsText{
    "\x90"
    "e"
    "\x83"
    "f"
    "\x83"
    "B"
    "\x83"
    "\x8C"
    "\x83"
    "N"
    "\x83"
    "g"
    "\x83"
    "\x8A"
    "\x82"
    "\xD6"
    "  ",
    18};
// C (1 bytes)
inline constexpr std::string_view HelpCopyKey{"C", 1};
// コピー   (8 bytes)
inline constexpr std::string_view HelpCopyText{
    "\x83"
    "R"
    "\x83"
    "s"
    "\x81"
    "[  ",
    8};
// コピー (6 bytes)
inline constexpr std::string_view HelpCopyWord{
    "\x83"
    "R"
    "\x83"
    "s"
    "\x81"
    "[",
    6};
// Q (1 bytes)
inline constexpr std::string_view HelpQuitKey{"Q", 1};
// 終了     (8 bytes)
inline constexpr std::string_view HelpQuitText{
    "\x8F"
    "I"
    "\x97"
    "\xB9"
    "    ",
    8};
// Return:ディレクトリ移動 (23 bytes)
inline constexpr std::string_view BusyReturn{
    "Return:"
    "\x83"
    "f"
    "\x83"
    "B"
    "\x83"
    "\x8C"
    "\x83"
    "N"
    "\x83"
    "g"
    "\x83"
    "\x8A"
    "\x88"
    "\xDA"
    "\x93"
    "\xAE",
    23};
// BS:親ディレクトリへ (19 bytes)
inline constexpr std::string_view BusyBs{
    "BS:"
    "\x90"
    "e"
    "\x83"
    "f"
    "\x83"
    "B"
    "\x83"
    "\x8C"
    "\x83"
    "N"
    "\x83"
    "g"
    "\x83"
    "\x8A"
    "\x82"
    "\xD6",
    19};
// C:コピー (8 bytes)
inline constexpr std::string_view BusyCopy{
    "C:"
    "\x83"
    "R"
    "\x83"
    "s"
    "\x81"
    "[",
    8};
// ORBLIS Ver1.00 (14 bytes)
inline constexpr std::string_view Title{"ORBLIS Ver1.00", 14};
// ボリュームラベル (16 bytes)
inline constexpr std::string_view HeadingVolumeLabel{
    "\x83"
    "{"
    "\x83"
    "\x8A"
    "\x83"
    "\x85"
    "\x81"
    "["
    "\x83"
    "\x80"
    "\x83"
    "\x89"
    "\x83"
    "x"
    "\x83"
    "\x8B",
    16};
// カレント (8 bytes)
inline constexpr std::string_view HeadingCurrent{
    "\x83"
    "J"
    "\x83"
    "\x8C"
    "\x83"
    "\x93"
    "\x83"
    "g",
    8};
// Byte (4 bytes)
inline constexpr std::string_view UnitBytes{"Byte", 4};
// 個 (2 bytes)
inline constexpr std::string_view UnitCount{
    "\x8C"
    "\xC2",
    2};
// パス (4 bytes)
inline constexpr std::string_view HeadingPath{
    "\x83"
    "p"
    "\x83"
    "X",
    4};
// タグ (4 bytes)
inline constexpr std::string_view HeadingTag{
    "\x83"
    "^"
    "\x83"
    "O",
    4};
// ファイル名 (10 bytes)
inline constexpr std::string_view HeadingFileName{
    "\x83"
    "t"
    "\x83"
    "@"
    "\x83"
    "C"
    "\x83"
    "\x8B"
    "\x96"
    "\xBC",
    10};
// サイズ (6 bytes)
inline constexpr std::string_view HeadingSize{
    "\x83"
    "T"
    "\x83"
    "C"
    "\x83"
    "Y",
    6};
// タイムスタンプ (14 bytes)
inline constexpr std::string_view HeadingTimestamp{
    "\x83"
    "^"
    "\x83"
    "C"
    "\x83"
    "\x80"
    "\x83"
    "X"
    "\x83"
    "^"
    "\x83"
    "\x93"
    "\x83"
    "v",
    14};
// /    頁  (8 bytes)
inline constexpr std::string_view PageBarTail{
    "/    "
    "\x95"
    "\xC5"
    " ",
    8};
// < 自ディレクトリ > (18 bytes)
inline constexpr std::string_view SelfEntryName{
    "< "
    "\x8E"
    "\xA9"
    "\x83"
    "f"
    "\x83"
    "B"
    "\x83"
    "\x8C"
    "\x83"
    "N"
    "\x83"
    "g"
    "\x83"
    "\x8A"
    " >",
    18};
// < 親ディレクトリ > (18 bytes)
inline constexpr std::string_view ParentEntryName{
    "< "
    "\x90"
    "e"
    "\x83"
    "f"
    "\x83"
    "B"
    "\x83"
    "\x8C"
    "\x83"
    "N"
    "\x83"
    "g"
    "\x83"
    "\x8A"
    " >",
    18};
// → (2 bytes)
inline constexpr std::string_view TagMark{
    "\x81"
    "\xA8",
    2};
// Directory  (10 bytes)
inline constexpr std::string_view DirectoryField{"Directory ", 10};
// ファイルリスト出力中 (20 bytes)
inline constexpr std::string_view FileListMessage{
    "\x83"
    "t"
    "\x83"
    "@"
    "\x83"
    "C"
    "\x83"
    "\x8B"
    "\x83"
    "\x8A"
    "\x83"
    "X"
    "\x83"
    "g"
    "\x8F"
    "o"
    "\x97"
    "\xCD"
    "\x92"
    "\x86",
    20};
// 終了しますか？(y/n) (19 bytes)
inline constexpr std::string_view QuitQuestion{
    "\x8F"
    "I"
    "\x97"
    "\xB9"
    "\x82"
    "\xB5"
    "\x82"
    "\xDC"
    "\x82"
    "\xB7"
    "\x82"
    "\xA9"
    "\x81"
    "H(y/n)",
    19};
// 強制 (4 bytes)
inline constexpr std::string_view ForcedReason{
    "\x8B"
    "\xAD"
    "\x90"
    "\xA7",
    4};
// 終了しました。 (14 bytes)
inline constexpr std::string_view EndedText{
    "\x8F"
    "I"
    "\x97"
    "\xB9"
    "\x82"
    "\xB5"
    "\x82"
    "\xDC"
    "\x82"
    "\xB5"
    "\x82"
    "\xBD"
    "\x81"
    "B",
    14};
// ORBLISに戻るにはEXITと入力してください。 (40 bytes)
inline constexpr std::string_view ShellReturnHint{
    "ORBLIS"
    "\x82"
    "\xC9"
    "\x96"
    "\xDF"
    "\x82"
    "\xE9"
    "\x82"
    "\xC9"
    "\x82"
    "\xCD"
    "EXIT"
    "\x82"
    "\xC6"
    "\x93"
    "\xFC"
    "\x97"
    "\xCD"
    "\x82"
    "\xB5"
    "\x82"
    "\xC4"
    "\x82"
    "\xAD"
    "\x82"
    "\xBE"
    "\x82"
    "\xB3"
    "\x82"
    "\xA2"
    "\x81"
    "B",
    40};
// ｙ (2 bytes)
inline constexpr std::string_view FullWidthSmallY{
    "\x82"
    "\x99",
    2};
// Ｙ (2 bytes)
inline constexpr std::string_view FullWidthCapitalY{
    "\x82"
    "x",
    2};
// ｎ (2 bytes)
inline constexpr std::string_view FullWidthSmallN{
    "\x82"
    "\x8E",
    2};
// Ｎ (2 bytes)
inline constexpr std::string_view FullWidthCapitalN{
    "\x82"
    "m",
    2};

}  // namespace orblis
