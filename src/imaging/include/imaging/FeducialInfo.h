#pragma once
// CFeducialInfo: a fiducial, a region of interest on one sensor image with its filter settings, the
// edge position its pipeline finds (the Result) and its reference, and four working images of the
// region's size.
//
// Serialized form (little-endian, no class tag): int32 version 200; roiTopLeft and roiBottomRight
// (int32 x, y each); thresholdLevel, displayOffset (int32); displayGain, result (double); roiSize
// (int32 cx, cy); sensor, noiseReduce, thresholdOn, negate, roiType, direction, activeValidation,
// offsetTriggerError (int32); referenceResult (double); setPointCurrent, edgeDetection,
// numDerivatives, bothDirections, flipSearch (int32); the template image's archive form. Version 100
// lacks flipSearch and carries three further images after the template.

#include "imaging/DibTypes.h"
#include "imaging/FiducialImage.h"

#include <cstdint>
#include <memory>

class CArchive;

namespace imaging {

class CFeducialInfo {
public:
    static constexpr int32_t kVersion = 200;
    static constexpr int32_t kOldVersion = 100;
    // Sobel passes the fiducial tool offers.
    static constexpr int kMinDerivatives = 1;
    static constexpr int kMaxDerivatives = 4;

    CFeducialInfo();
    CFeducialInfo(int roiWidth, int roiHeight, int left, int top, int right, int bottom);
    ~CFeducialInfo();
    CFeducialInfo(const CFeducialInfo&) = delete;
    CFeducialInfo& operator=(const CFeducialInfo&) = delete;

    // Every field to its default; the images are dropped.
    void Reset();
    void ReleaseImages();
    // Stores or loads the serialized form; a load then runs Process. A version other than 200 and 100
    // shows "Invalid fiducial data" and reads on; data that run out raise CArchiveException; a Sobel
    // pass count outside kMinDerivatives..kMaxDerivatives or an oversized image raises FiducialDataError.
    void Serialize(CArchive& ar);
    // Runs the filter chain on the template; a fiducial (roiType 0) gets its result.
    void Process();
    // Threshold, negation and edge search again from the stretched image; sets result for any type.
    void Reprocess();
    void SetDisplayLevels();
    // A stamp that the last Process made, unique within the program (0 before the first): the stretched
    // image changes only with Process.
    uint64_t ProcessStamp() const { return processStamp_; }
    // Fetches the region (inspection-system image coordinates) from sensor into the template and
    // processes the template: 1 when the region was fetched. When the fetch fails the template keeps
    // its previous samples, which are processed again, and 0 is returned.
    int FetchAndProcess(int left, int top, int right, int bottom);

    DibPoint roiTopLeft;
    DibPoint roiBottomRight;
    int thresholdLevel = 32768;
    int displayOffset = -1;
    double displayGain = -1.0;
    double result = -1.0;
    int noiseReduce = 0;
    int thresholdOn = 0;
    int edgeDetection = 1;
    int numDerivatives = 1;
    int negate = 0;
    int bothDirections = 0;
    int flipSearch = 0;
    int roiType = 0;
    int direction = 0;
    int activeValidation = 0;
    int offsetTriggerError = 0;
    double referenceResult = -1.0;
    int setPointCurrent = 0;
    DibSize roiSize;
    std::unique_ptr<Image16> templateImage;
    std::unique_ptr<Image16> workImage;
    std::unique_ptr<Image16> stretchedImage;
    std::unique_ptr<Image8> background;
    int sensor = -1;

private:
    void Load(CArchive& ar);
    void MakeImages(int width, int height);
    void FinishPipeline();

    uint64_t processStamp_ = 0;
};

} // namespace imaging
