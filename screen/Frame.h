#pragma once

// The fixed frame of the screen: the help line with the title on row 1, the
// header boxes with their headings on rows 2 to 6, the side borders of the list
// area and the bottom bar on row 25. Reads no program state.

#include "screen/Console.h"

namespace orblis {

// Draws every cell of the frame, rows 1 to 25. Afterwards the scrolling window
// is rows 1 to 25, the colour code 15 and the cursor at row 25, column 79.
void DrawFrame(Console& console);

// Draws row 25 of the frame: the corner pieces and the reverse-white bar with
// "/    頁 ". Leaves the scrolling window at rows 1 to 25 and the colour code 15.
void DrawBottomBar(Console& console);

// The busy forms of the help items, in colour code 14 (no line end).
void DrawBusyReturnItem(Console& console);  // row 1, column 1
void DrawBusyBsItem(Console& console);      // row 1, column 26
void DrawBusyCopyItem(Console& console);    // row 1, column 47

// The copy item in its normal look: "C" 15, ":" 7, "コピー" 3, from row 1 column 47.
void DrawCopyItem(Console& console);

}  // namespace orblis
