#pragma once

// The notice that a terminal too small for the screen shows instead of it:
// the size needed and the size it has, how to leave, and inside tmux, when
// that is what stands in the way, that its status line takes a row.

#include <string>
#include <vector>

#include "screen/Console.h"

namespace orblis::platform {

// The smallest terminal that shows the screen: 80x25, or 80x24 with the
// screen's first row (the key help and the title) left out.
inline constexpr int LeastColumns = Console::Columns;
inline constexpr int LeastRows = Console::Rows - 1;

// The notice's lines for a terminal of height rows and width columns, wrapped
// at blanks to its width (a word wider than that is cut) and cut to its
// height. tmuxStatusRows is the rows the status line of the tmux that
// ORBLIS runs in takes (0 outside tmux, or with the status line off); the
// tmux line comes only when switching the status line off would give the
// rows that are missing.
std::vector<std::string> SizeNoticeLines(int height, int width, int tmuxStatusRows);

// The rows the status line of the tmux that ORBLIS runs in takes: 0 outside
// tmux ($TMUX unset and $TERM naming no tmux) and with its status line off.
// Asked of tmux itself (its status option, for the pane of $TMUX_PANE); one
// row when tmux cannot tell, as outside its server (ssh from inside tmux).
int TmuxStatusRows();

}  // namespace orblis::platform
