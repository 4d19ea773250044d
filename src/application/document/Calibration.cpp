// The calibration between CAD points and sensor-image pixels, and the certification flag.
#include "document/VarnoluxDoc.h"

#include "document/LineConnection.h"

#include "qvtlink/QvtLink.h"

#include <cmath>

namespace {

// M = M x R, R the rotation by angle about the image axis carried into M's frame.
void TurnMatrix(float m[16], float angle, const float axis[3]) {
    SMLTransform transform;
    transform.SetFromFloats(m);
    SMLTransform inverse;
    inverse.Invert(transform);
    SMLVector3 imageAxis;
    imageAxis.Set(axis[0], axis[1], axis[2]);
    SMLVector3 cadAxis;
    inverse.RotateVector(imageAxis, cadAxis);
    SMLTransform rotation;
    rotation.SetRotation(angle, cadAxis.x, cadAxis.y, cadAxis.z);
    SMLTransform turned;
    turned.Multiply(transform, rotation);
    turned.GetFloats(m);
}

} // namespace

void CVarnoluxDoc::CadToBitmap(const float cad[3], float image[3], int) {
    workIn.Set(cad[0], cad[1], cad[2]);
    forward.RotateVector(workIn, workOut);
    const double y = workOut.y * scale + yOffset;
    const double x = workOut.x * scale + xOffset + y * skew;
    image[0] = static_cast<float>(x);
    image[1] = static_cast<float>(y);
    image[2] = static_cast<float>(workOut.z * scale);
}

void CVarnoluxDoc::BitmapToCad(const float image[3], float cad[3], int) {
    const double x = image[0] - image[1] * skew;
    workIn.Set(static_cast<float>((x - xOffset) / scale), static_cast<float>((image[1] - yOffset) / scale),
               static_cast<float>(image[2] / scale));
    inverse.RotateVector(workIn, workOut);
    cad[0] = workOut.x;
    cad[1] = workOut.y;
    cad[2] = workOut.z;
}

void CVarnoluxDoc::RotateCalibration(float angle, const float axis[3]) {
    TurnMatrix(matrix, angle, axis);
    forward.SetFromFloats(matrix);
    inverse.Invert(forward);
    TurnMatrix(secondMatrix, angle, axis);
}

void CVarnoluxDoc::ResetCalibration() {
    SMLTransform identity;
    identity.GetFloats(matrix);
    identity.GetFloats(secondMatrix);
    forward = identity;
    inverse = identity;
    xOffset = 0;
    yOffset = 0;
    scale = 1.0;
    skew = 0.0;
    const float xAxis[3] = {1.0f, 0.0f, 0.0f};
    RotateCalibration(1.5707964f, xAxis);
    IwExtent3d extent;
    GetBoundaryLinesExtent(extent);
    if (!extent.IsEmpty()) {
        xOffset = -static_cast<int>(std::trunc(extent.GetMin().x));
        yOffset = static_cast<int>(std::trunc(extent.GetMax().z));
    }
}

void CVarnoluxDoc::SetCertified() {
    Certified = 1;
    SetModifiedFlag(TRUE);
    CertificationChanged();
}

void CVarnoluxDoc::Uncertify() {
    ++certificationWithdrawals_;
    WithdrawCertification();
}

void CVarnoluxDoc::WithdrawCertification() {
    if (Certified == 1 && LineOwner() == static_cast<std::intptr_t>(Serial())) {
        SetLineOwner(0);
        reconnectDelayMs_ = 0;
    }
    if (Certified == 1 && QVTIsConnected()) {
        QVTClose();
        AddToLog("QVT connection is now closed", 1);
    }
    const bool withdrawn = Certified != 0;
    Certified = 0;
    SetModifiedFlag(TRUE);
    if (!withdrawn)
        return;
    // Without the certification the scan under way is not processed: its vehicle is named.
    NameVehicleNoLongerProcessed();
    CertificationChanged();
}

void CVarnoluxDoc::UncertifyForFiducialTool() {
    if (Certified == 1)
        AddToLog("The calibration is no longer certified: a fiducial that offsets the defects was changed "
                 "in the fiducial tool. Its CANCEL or UNDO gives the certification back.",
                 1);
    WithdrawCertification();
}

bool CVarnoluxDoc::CanGiveBackCertification(const document::CertificationMark& mark) const {
    return mark.certified == 1 && mark.withdrawals == certificationWithdrawals_;
}

void CVarnoluxDoc::GiveBackCertification(const document::CertificationMark& mark) {
    if (Certified == 1 || !CanGiveBackCertification(mark))
        return;
    Certified = 1;
    SetModifiedFlag(TRUE);
    AddToLog("The changes made in the fiducial tool were undone: the calibration is certified again.", 1);
    CertificationChanged();
}
