#pragma once
// The mask view's commands and its place among the program's views.

namespace ui::mask::view {

inline constexpr int kMaskProperties = 32856;
inline constexpr int kEdgeProperties = 32872;
inline constexpr int kProcessDefectsStep1 = 32862;
inline constexpr int kNewMask = 32838;
inline constexpr int kRegenerate = 32857;
inline constexpr int kRestoreDeletedLines = 32864;
inline constexpr int kRoundCorners = 32855;

// Adds the view's commands to the command table and registers the view for DocumentViewKind::Mask.
void RegisterMaskView();

} // namespace ui::mask::view
