#pragma once

// The fixed texts of the screen, as the Shift-JIS bytes the console is given:
// ASCII as it stands, each double-byte character as its two bytes. The comment
// above each shows it as the screen does.

#include <string_view>

namespace orblis {

using namespace std::string_view_literals;

// Return
inline constexpr std::string_view HelpReturnKey = "Return"sv;
// ディレクトリ移動 and two blanks
inline constexpr std::string_view HelpReturnText =
    "\x83\x66\x83\x42\x83\x8C\x83\x4E\x83\x67\x83\x8A\x88\xDA\x93\xAE  "sv;
// BS
inline constexpr std::string_view HelpBsKey = "BS"sv;
// 親ディレクトリへ and two blanks
inline constexpr std::string_view HelpBsText =
    "\x90\x65\x83\x66\x83\x42\x83\x8C\x83\x4E\x83\x67\x83\x8A\x82\xD6  "sv;
// C
inline constexpr std::string_view HelpCopyKey = "C"sv;
// コピー and two blanks
inline constexpr std::string_view HelpCopyText = "\x83\x52\x83\x73\x81\x5B  "sv;
// コピー
inline constexpr std::string_view HelpCopyWord = "\x83\x52\x83\x73\x81\x5B"sv;
// Q
inline constexpr std::string_view HelpQuitKey = "Q"sv;
// 終了 and four blanks
inline constexpr std::string_view HelpQuitText = "\x8F\x49\x97\xB9    "sv;
// Return:ディレクトリ移動
inline constexpr std::string_view BusyReturn =
    "Return:\x83\x66\x83\x42\x83\x8C\x83\x4E\x83\x67\x83\x8A\x88\xDA\x93\xAE"sv;
// BS:親ディレクトリへ
inline constexpr std::string_view BusyBs =
    "BS:\x90\x65\x83\x66\x83\x42\x83\x8C\x83\x4E\x83\x67\x83\x8A\x82\xD6"sv;
// C:コピー
inline constexpr std::string_view BusyCopy = "C:\x83\x52\x83\x73\x81\x5B"sv;
// ORBLIS Ver1.00
inline constexpr std::string_view Title = "ORBLIS Ver1.00"sv;
// ボリュームラベル
inline constexpr std::string_view HeadingVolumeLabel =
    "\x83\x7B\x83\x8A\x83\x85\x81\x5B\x83\x80\x83\x89\x83\x78\x83\x8B"sv;
// カレント
inline constexpr std::string_view HeadingCurrent = "\x83\x4A\x83\x8C\x83\x93\x83\x67"sv;
// Byte
inline constexpr std::string_view UnitBytes = "Byte"sv;
// 個
inline constexpr std::string_view UnitCount = "\x8C\xC2"sv;
// パス
inline constexpr std::string_view HeadingPath = "\x83\x70\x83\x58"sv;
// タグ
inline constexpr std::string_view HeadingTag = "\x83\x5E\x83\x4F"sv;
// ファイル名
inline constexpr std::string_view HeadingFileName = "\x83\x74\x83\x40\x83\x43\x83\x8B\x96\xBC"sv;
// サイズ
inline constexpr std::string_view HeadingSize = "\x83\x54\x83\x43\x83\x59"sv;
// タイムスタンプ
inline constexpr std::string_view HeadingTimestamp =
    "\x83\x5E\x83\x43\x83\x80\x83\x58\x83\x5E\x83\x93\x83\x76"sv;
// /    頁 and a blank
inline constexpr std::string_view PageBarTail = "/    \x95\xC5 "sv;
// < 自ディレクトリ >
inline constexpr std::string_view SelfEntryName =
    "< \x8E\xA9\x83\x66\x83\x42\x83\x8C\x83\x4E\x83\x67\x83\x8A >"sv;
// < 親ディレクトリ >
inline constexpr std::string_view ParentEntryName =
    "< \x90\x65\x83\x66\x83\x42\x83\x8C\x83\x4E\x83\x67\x83\x8A >"sv;
// →
inline constexpr std::string_view TagMark = "\x81\xA8"sv;
// Directory and a blank
inline constexpr std::string_view DirectoryField = "Directory "sv;
// ファイルリスト出力中
inline constexpr std::string_view FileListMessage =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x83\x8A\x83\x58\x83\x67\x8F\x6F\x97\xCD\x92\x86"sv;
// 件中 and 件を表示: "4204件中4096件を表示", 4096 of the directory's 4204
// records are shown
inline constexpr std::string_view RecordsOfText = "\x8C\x8F\x92\x86"sv;
inline constexpr std::string_view RecordsShownText = "\x8C\x8F\x82\xF0\x95\x5C\x8E\xA6"sv;
// コピー中: the progress line of a copy
inline constexpr std::string_view CopyingWord = "\x83\x52\x83\x73\x81\x5B\x92\x86"sv;
// 読込中: the progress line of a directory read
inline constexpr std::string_view ReadingWord = "\x93\xC7\x8D\x9E\x92\x86"sv;
// 終了しますか？(y/n)
inline constexpr std::string_view QuitQuestion =
    "\x8F\x49\x97\xB9\x82\xB5\x82\xDC\x82\xB7\x82\xA9\x81\x48(y/n)"sv;
// 強制
inline constexpr std::string_view ForcedReason = "\x8B\xAD\x90\xA7"sv;
// 終了しました。
inline constexpr std::string_view EndedText =
    "\x8F\x49\x97\xB9\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81\x42"sv;
// ORBLISに戻るにはEXITと入力してください。
inline constexpr std::string_view ShellReturnHint =
    "ORBLIS\x82\xC9\x96\xDF\x82\xE9\x82\xC9\x82\xCD"
    "EXIT\x82\xC6\x93\xFC\x97\xCD\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81\x42"sv;
// ｙ
inline constexpr std::string_view FullWidthSmallY = "\x82\x99"sv;
// Ｙ
inline constexpr std::string_view FullWidthCapitalY = "\x82\x78"sv;
// ｎ
inline constexpr std::string_view FullWidthSmallN = "\x82\x8E"sv;
// Ｎ
inline constexpr std::string_view FullWidthCapitalN = "\x82\x6D"sv;

}  // namespace orblis
