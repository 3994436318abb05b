// The control types of the dialogs' control records. The foundation knows
// them so that objects below the window layer (range elements) can describe
// the controls they want; the dialog framework makes them.
#pragma once

#include <cstdint>

namespace control_type {
constexpr int32_t kNone = 0;
constexpr int32_t kSpace = 1;  // reserves room in the layout only
constexpr int32_t kPushButton = 2;
constexpr int32_t kRadioButton = 3;
constexpr int32_t kCheckBox = 4;
constexpr int32_t kEditPrompt = 5;
constexpr int32_t kVScrollBar = 6;
constexpr int32_t kHScrollBar = 7;
constexpr int32_t kListBox = 8;
constexpr int32_t kComboBox = 9;
constexpr int32_t kStatic = 10;
constexpr int32_t kPanel = 11;
constexpr int32_t kColorButton = 12;
}  // namespace control_type

namespace control_flag {
constexpr uint32_t kGroup = 1;
constexpr uint32_t kTabStop = 2;
constexpr uint32_t kSorted = 4;
constexpr uint32_t kMultiple = 8;
constexpr uint32_t kRight = 16;
constexpr uint32_t kEditOption = 32;
constexpr uint32_t kCentred = 64;
}  // namespace control_flag
