// The calibration certificate dialog over the document's certification command, with the
// installation's password hash checked by libsodium.
#include "DialogTestSupport.h"

#include "document/CertificationPassword.h"
#include "ui/tools/DialogCalCert.h"

#include <QLineEdit>
#include <QPushButton>

#include <sodium.h>

using namespace dialog_test;

namespace {

constexpr const char* kPassword = "Line-4 calib";

// The operator's input: passwords typed and confirmed in turn with Enter, then Esc when asked.
struct Script {
    QStringList typed;
    bool escapeAtEnd = false;
};

} // namespace

class CertificateDialogTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Environment> env;

    void SetPassword() {
        auto hash = document::HashCertificationPassword(kPassword, crypto_pwhash_OPSLIMIT_MIN,
                                                        crypto_pwhash_MEMLIMIT_MIN);
        QVERIFY(hash.has_value());
        env->profile->WriteProfileString(afx::kProfileSection, document::kCertificationPasswordEntry, *hash);
    }

    // Runs the certification command with the operator following script; the texts the password
    // field showed after each character typed are collected in shown.
    void Certify(CVarnoluxDoc& doc, const Script& script, QStringList* shown = nullptr) {
        test_support::DialogAnswer<ui::tools::DialogCalCert> answer(
            [script, shown](ui::tools::DialogCalCert* dialog) {
                QLineEdit* field = dialog->PasswordField();
                QCOMPARE(field->echoMode(), QLineEdit::Password);
                for (const QString& password : script.typed) {
                    for (QChar c : password) {
                        QTest::keyClicks(field, QString(c));
                        if (shown)
                            shown->append(field->displayText());
                    }
                    QTest::keyClick(field, Qt::Key_Return);
                    if (!dialog->isVisible())
                        return;
                    QCOMPARE(field->text(), QString());
                }
                if (script.escapeAtEnd)
                    QTest::keyClick(dialog, Qt::Key_Escape);
            });
        doc.OnCalibrationCertification();
        QVERIFY(answer.Done());
    }

private slots:
    void init() {
        env = std::make_unique<Environment>();
        SetPassword();
    }
    void cleanup() { env.reset(); }

    void passwordDecides_data() {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<bool>("escapeAtEnd");
        QTest::addColumn<bool>("certified");
        QTest::addColumn<int>("refusals");
        QTest::newRow("correct at once, no box ticked") << QStringList{kPassword} << false << true << 0;
        QTest::newRow("wrong, then correct") << QStringList{"line-4 calib", kPassword} << false << true << 1;
        QTest::newRow("empty, then Esc") << QStringList{""} << true << false << 1;
        QTest::newRow("two wrong, then Esc") << QStringList{"x", "Line-4 calib "} << true << false << 2;
        QTest::newRow("Esc at once") << QStringList{} << true << false << 0;
    }
    void passwordDecides() {
        QFETCH(QStringList, typed);
        QFETCH(bool, escapeAtEnd);
        QFETCH(bool, certified);
        QFETCH(int, refusals);
        CVarnoluxDoc doc;
        Certify(doc, {typed, escapeAtEnd});
        QCOMPARE(doc.IsCertified() != 0, certified);
        QCOMPARE(doc.IsModified() != 0, certified);
        const std::vector<std::string> expected(static_cast<std::size_t>(refusals),
                                                "Please enter the correct password");
        QCOMPARE(env->MessageTexts(), expected);
    }

    void enterGivesTheCertifyButton() {
        CVarnoluxDoc doc;
        test_support::DialogAnswer<ui::tools::DialogCalCert> answer([](ui::tools::DialogCalCert* dialog) {
            QVERIFY(dialog->CertifyButton()->isDefault());
            QCOMPARE(dialog->CertifyButton()->text(), QStringLiteral("Certify Calibration"));
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Calibration Certification Tool"));
            QTest::keyClicks(dialog->PasswordField(), kPassword);
            QTest::mouseClick(dialog->CertifyButton(), Qt::LeftButton);
        });
        doc.OnCalibrationCertification();
        QVERIFY(answer.Done());
        QCOMPARE(doc.IsCertified(), 1);
        // It says so: in the status bar and in the log.
        QCOMPARE(env->ui->PaneText(0).str(), std::string("The calibration is certified."));
        std::string log;
        for (const auto& entry : fs::directory_iterator(env->home / "VarnoluxLogs"))
            log += ReadText(entry.path());
        QVERIFY2(log.find("The calibration is certified.\n") != std::string::npos, log.c_str());
    }

    // Neither the typed text nor any part of it shows, nor reaches a log line, a message or a setting.
    void passwordIsNeitherShownNorKept() {
        CVarnoluxDoc doc;
        QStringList shown;
        Certify(doc, {{"wrong one", kPassword}, false}, &shown);
        QCOMPARE(doc.IsCertified(), 1);
        QVERIFY(!shown.isEmpty());
        for (const QString& text : shown) {
            QVERIFY(!text.contains(QLatin1Char('L')));
            QVERIFY(!text.contains(QLatin1Char('w')));
        }
        std::vector<std::string> places;
        for (const CString& line : env->ui->Log())
            places.push_back(line.str());
        for (int i = 0; i < doc.LogRing.writeIndex; ++i)
            places.push_back(doc.LogRing.lines[static_cast<std::size_t>(i)].str());
        places.push_back(ReadText(env->settingsPath));
        for (const auto& entry : fs::recursive_directory_iterator(env->home))
            if (entry.is_regular_file())
                places.push_back(ReadText(entry.path()));
        QVERIFY(ReadText(env->settingsPath).find(document::kCertificationPasswordEntry) != std::string::npos);
        for (const std::string& text : places) {
            QVERIFY2(text.find(kPassword) == std::string::npos, text.c_str());
            QVERIFY2(text.find("wrong one") == std::string::npos, text.c_str());
        }
    }
};

QTEST_MAIN(CertificateDialogTest)
#include "CertificateDialogTest.moc"
