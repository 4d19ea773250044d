// The certification command and the installation's certification password.
#include "DocumentFixture.h"

#include "document/CertificationPassword.h"

#include <sodium.h>

namespace document_test {
namespace {

// Quick hashes for tests; the verifier reads the limits from the hash string.
CString QuickHash(const char* password) {
    auto hash =
        document::HashCertificationPassword(password, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    EXPECT_TRUE(hash.has_value());
    return hash.value_or(CString());
}

class CertificationTest : public DocumentTest {
protected:
    void SetPassword(const char* password) {
        profile->WriteProfileString(afx::kProfileSection, document::kCertificationPasswordEntry,
                                    QuickHash(password));
    }
    // A fiducial record of the given kind in sensor's list, owned by the document.
    void AddRecord(int sensor, int kind, int offsetDefects, int setPointCurrent) {
        auto* record = new imaging::CFeducialInfo();
        record->roiType = kind;
        record->offsetTriggerError = offsetDefects;
        record->setPointCurrent = setPointCurrent;
        doc.FiducialLists[sensor].Add(record);
    }

    CVarnoluxDoc doc;
};

constexpr const char* kWarningStart = "There are fiducials that are flagged to offset defects";

TEST_F(CertificationTest, PasswordDecidesTheDialog) {
    SetPassword("line 4 calib");
    struct Case {
        std::vector<std::string> typed;
        int certified;
        int rejected;
    };
    const Case cases[] = {
        {{"line 4 calib"}, 1, 0},
        {{"wrong", "LINE 4 CALIB", "line 4 calib"}, 1, 2},
        {{"line 4 cali", "line 4 calib "}, 0, 2},
        {{}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.empty() ? "cancelled" : c.typed.front());
        doc.Certified = 0;
        doc.SetModifiedFlag(FALSE);
        dialogs->passwordsRejected = 0;
        dialogs->certificationPasswords = c.typed;
        doc.OnCalibrationCertification();
        EXPECT_EQ(doc.IsCertified(), c.certified);
        EXPECT_EQ(doc.IsModified(), c.certified ? TRUE : FALSE);
        EXPECT_EQ(dialogs->passwordsRejected, c.rejected);
        EXPECT_EQ(doc.OnUpdateCalibrationCertification(), c.certified == 0);
    }
    EXPECT_EQ(dialogs->certificationDialogsRun, 4);
    EXPECT_TRUE(ui->Messages().empty());
}

TEST_F(CertificationTest, WithoutAPasswordSettingCertificationIsRefused) {
    for (const char* stored : {"", "line 4 calib"}) { // none, and a plain text that is no hash
        SCOPED_TRACE(stored);
        ui->Clear();
        profile->WriteProfileString(afx::kProfileSection, document::kCertificationPasswordEntry, stored);
        dialogs->certificationPasswords = {"line 4 calib", ""};
        EXPECT_FALSE(document::CheckCertificationPassword("line 4 calib"));
        EXPECT_FALSE(document::CheckCertificationPassword(""));
        doc.OnCalibrationCertification();
        EXPECT_EQ(doc.IsCertified(), 0);
        ASSERT_EQ(ui->Messages().size(), 1u);
        EXPECT_NE(ui->Messages()[0].text.str().find("no certification password is set"), std::string::npos);
    }
    EXPECT_EQ(dialogs->certificationDialogsRun, 0);
}

TEST_F(CertificationTest, HashIsSaltedAndHoldsNoPassword) {
    const CString a = QuickHash("line 4 calib");
    const CString b = QuickHash("line 4 calib");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.str().find("line 4 calib"), std::string::npos);
    profile->WriteProfileString(afx::kProfileSection, document::kCertificationPasswordEntry, b);
    EXPECT_TRUE(document::CertificationPasswordSet());
    EXPECT_TRUE(document::CheckCertificationPassword("line 4 calib"));
    EXPECT_FALSE(document::CheckCertificationPassword("line 4 cali"));
}

TEST_F(CertificationTest, SetPointWarningThenMaskCheck) {
    SetPassword("pw");
    dialogs->certificationPasswords = {"pw"};
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int answer; // to the set-point warning, when one is shown
        bool warned;
        const char* refusal; // nullptr: the dialog runs
    };
    const Case cases[] = {
        {"current set points and a defect image",
         [&] {
             AddRecord(0, 0, 1, 1);
             AddRecord(2, 1, 1, 0); // defect images are no fiducials
             AddRecord(3, 0, 0, 0); // does not offset defects
         },
         IDNO, false, nullptr},
        {"stale set point, No", [&] { AddRecord(1, 0, 1, 0); }, IDNO, true, nullptr},
        {"stale set point, Yes", [&] { AddRecord(1, 0, 1, 0); }, IDYES, true, nullptr},
        {"old masks of styles 1 and 3",
         [&] {
             doc.StyleCount = 3;
             doc.MaskIsOld[0] = doc.MaskIsOld[2] = 1;
         },
         IDNO, false, "Vehicle Number = 3"},
        {"stale set point, Yes, old mask",
         [&] {
             AddRecord(1, 0, 1, 0);
             doc.StyleCount = 2;
             doc.MaskIsOld[0] = 1;
         },
         IDYES, true, "Vehicle Number = 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc.Certified = 0;
        doc.StyleCount = 1;
        doc.MaskIsOld = {};
        for (auto& list : doc.FiducialLists) {
            for (int i = 0; i < list.GetSize(); ++i)
                delete list[i];
            list.RemoveAll();
        }
        ui->Clear();
        dialogs->certificationDialogsRun = 0;
        c.arrange();
        EXPECT_EQ(doc.OffsetSetPointsCurrent(), c.warned ? 0 : 1);
        if (c.warned)
            ui->AnswerNext(c.answer);
        doc.OnCalibrationCertification();

        const auto messages = ui->Messages();
        size_t next = 0;
        if (c.warned) {
            ASSERT_GE(messages.size(), 1u);
            EXPECT_EQ(messages[0].text.str().rfind(kWarningStart, 0), 0u);
            EXPECT_EQ(messages[0].type, MB_YESNO | MB_ICONQUESTION);
            next = 1;
        }
        const bool goesOn = !c.warned || c.answer == IDYES;
        if (goesOn && c.refusal) {
            ASSERT_EQ(messages.size(), next + 1);
            EXPECT_EQ(messages[next].type, MB_OK);
            EXPECT_NE(messages[next].text.str().find("The Mask is old and requires regeneration."),
                      std::string::npos);
            EXPECT_NE(messages[next].text.str().find(c.refusal), std::string::npos);
        } else {
            EXPECT_EQ(messages.size(), next);
        }
        const bool dialogRan = goesOn && !c.refusal;
        EXPECT_EQ(dialogs->certificationDialogsRun, dialogRan ? 1 : 0);
        EXPECT_EQ(doc.IsCertified(), dialogRan ? 1 : 0);
    }
}

} // namespace
} // namespace document_test
