#pragma once
// The fiducial test's arithmetic: a validated fiducial's bounds and the rounding of the mean shift.

namespace document {

// A validated fiducial passes when its edge lies at least 4 pixels inside its image: 4.0 <= result
// <= width - 4 (vertical 0, an x position) or <= height - 4 (vertical 1, a y position).
bool FiducialWithinBounds(double result, int roiWidth, int roiHeight, int vertical);

// m rounded half away from zero; NaN gives 0 and values beyond +-INT_MAX the nearer of
// those two, so the result can always be negated.
int RoundHalfAwayFromZero(double m);

} // namespace document
