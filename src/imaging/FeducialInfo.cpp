#include "imaging/FeducialInfo.h"

#include "afx/CArchive.h"
#include "afx/UiServices.h"

#include <atomic>
#include <string>

namespace imaging {

CFeducialInfo::CFeducialInfo() {
    Reset();
    MakeImages(0, 0);
}

CFeducialInfo::CFeducialInfo(int roiWidth, int roiHeight, int left, int top, int right, int bottom) {
    Reset();
    roiTopLeft = {left, top};
    roiBottomRight = {right, bottom};
    roiSize = {roiWidth, roiHeight};
    MakeImages(roiWidth, roiHeight);
}

CFeducialInfo::~CFeducialInfo() = default;

void CFeducialInfo::Reset() {
    roiTopLeft = {-1, -1};
    roiBottomRight = {-1, -1};
    thresholdLevel = 32768;
    displayOffset = -1;
    displayGain = -1.0;
    result = -1.0;
    noiseReduce = 0;
    thresholdOn = 0;
    edgeDetection = 1;
    numDerivatives = 1;
    negate = 0;
    bothDirections = 0;
    flipSearch = 0;
    roiType = 0;
    direction = 0;
    activeValidation = 0;
    offsetTriggerError = 0;
    referenceResult = -1.0;
    setPointCurrent = 0;
    roiSize = {0, 0};
    templateImage.reset();
    workImage.reset();
    stretchedImage.reset();
    background.reset();
    sensor = -1;
}

void CFeducialInfo::ReleaseImages() {
    Reset();
}

void CFeducialInfo::MakeImages(int width, int height) {
    if (!templateImage)
        templateImage = std::make_unique<Image16>(width, height);
    workImage = std::make_unique<Image16>(width, height);
    stretchedImage = std::make_unique<Image16>(width, height);
    background = std::make_unique<Image8>(width, height);
}

void CFeducialInfo::FinishPipeline() {
    if (thresholdOn)
        workImage->Threshold(static_cast<unsigned short>(thresholdLevel));
    if (negate)
        workImage->Negate();
}

void CFeducialInfo::Process() {
    static std::atomic<uint64_t> stamps{0};
    processStamp_ = ++stamps;
    if (!templateImage)
        templateImage = std::make_unique<Image16>();
    *workImage = *templateImage;
    if (noiseReduce) {
        workImage->Median5x5();
        workImage->Blur5x5();
        workImage->Median5x5();
        workImage->Blur5x5();
        workImage->Median5x5();
    }
    if (edgeDetection)
        workImage->Sobel(bothDirections ? 0 : (direction == 0 ? 1 : 2), numDerivatives);
    workImage->Stretch();
    *stretchedImage = *workImage;
    FinishPipeline();
    if (roiType == 0)
        result = workImage->FindEdgePosition(direction, thresholdLevel, flipSearch);
}

void CFeducialInfo::Reprocess() {
    *workImage = *stretchedImage;
    FinishPipeline();
    result = workImage->FindEdgePosition(direction, thresholdLevel, flipSearch);
}

void CFeducialInfo::SetDisplayLevels() {
    if (thresholdOn) {
        displayOffset = 32768;
        displayGain = 0.1;
        return;
    }
    workImage->GetDisplayLevels(&displayOffset, &displayGain);
}

int CFeducialInfo::FetchAndProcess(int left, int top, int right, int bottom) {
    // A region that cannot be fetched leaves the template as it was, so the previous image is
    // processed again and the result follows from it.
    const int fetched =
        templateImage != nullptr && templateImage->GetQvtRoiImage(left, top, right, bottom, sensor) != 0;
    Process();
    return fetched;
}

void CFeducialInfo::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << kVersion << static_cast<int32_t>(roiTopLeft.x) << static_cast<int32_t>(roiTopLeft.y)
           << static_cast<int32_t>(roiBottomRight.x) << static_cast<int32_t>(roiBottomRight.y)
           << static_cast<int32_t>(thresholdLevel) << static_cast<int32_t>(displayOffset) << displayGain
           << result << static_cast<int32_t>(roiSize.cx) << static_cast<int32_t>(roiSize.cy)
           << static_cast<int32_t>(sensor) << static_cast<int32_t>(noiseReduce)
           << static_cast<int32_t>(thresholdOn) << static_cast<int32_t>(negate)
           << static_cast<int32_t>(roiType) << static_cast<int32_t>(direction)
           << static_cast<int32_t>(activeValidation) << static_cast<int32_t>(offsetTriggerError)
           << referenceResult << static_cast<int32_t>(setPointCurrent) << static_cast<int32_t>(edgeDetection)
           << static_cast<int32_t>(numDerivatives) << static_cast<int32_t>(bothDirections)
           << static_cast<int32_t>(flipSearch);
        if (templateImage)
            templateImage->Serialize(ar);
        else
            Image16().Serialize(ar);
        return;
    }
    Load(ar);
}

void CFeducialInfo::Load(CArchive& ar) {
    int32_t version = 0;
    ar >> version;
    if (version != kVersion && version != kOldVersion)
        AfxMessageBox("Invalid fiducial data", MB_OK | MB_ICONERROR);
    auto readInt = [&ar](int& field) {
        int32_t v = 0;
        ar >> v;
        field = v;
    };
    readInt(roiTopLeft.x);
    readInt(roiTopLeft.y);
    readInt(roiBottomRight.x);
    readInt(roiBottomRight.y);
    readInt(thresholdLevel);
    readInt(displayOffset);
    ar >> displayGain >> result;
    readInt(roiSize.cx);
    readInt(roiSize.cy);
    readInt(sensor);
    readInt(noiseReduce);
    readInt(thresholdOn);
    readInt(negate);
    readInt(roiType);
    readInt(direction);
    readInt(activeValidation);
    readInt(offsetTriggerError);
    ar >> referenceResult;
    readInt(setPointCurrent);
    readInt(edgeDetection);
    readInt(numDerivatives);
    // Every pass runs over the whole image: a count from damaged data could run for hours.
    if (numDerivatives < kMinDerivatives || numDerivatives > kMaxDerivatives)
        throw FiducialDataError("a fiducial's Sobel pass count " + std::to_string(numDerivatives) +
                                " lies outside " + std::to_string(kMinDerivatives) + " to " +
                                std::to_string(kMaxDerivatives));
    readInt(bothDirections);
    if (version > 199)
        readInt(flipSearch);
    else
        flipSearch = 0;
    auto image = std::make_unique<Image16>();
    image->Serialize(ar);
    if (version == kOldVersion) {
        Image8 oldBackground;
        Image16 oldWork, oldStretched;
        oldBackground.Serialize(ar);
        oldWork.Serialize(ar);
        oldStretched.Serialize(ar);
    }
    templateImage = std::move(image);
    MakeImages(templateImage->width, templateImage->height);
    Process();
}

} // namespace imaging
