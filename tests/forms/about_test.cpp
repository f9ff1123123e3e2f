// The About box: opened from Help > About as a modal box, its texts (name,
// version, what the program does, its licence, Qt under the LGPL with the
// notices file), Qt's own box behind its button, and the ways it closes.
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include "forms/AboutBox.h"
#include "forms/Unit1.h"
#include "platform/os.h"
#include "tests/forms/form_test_support.h"

using namespace form_test;

namespace {

// Runs action inside the About box that the main window's Help > About shows,
// and ends the box if action left it open; false when no box was shown.
bool FromMenu(const std::function<void(TAboutBox&)>& action)
{
    bool shown = false;
    const Answering answer([&](QDialog& dialog) {
        auto* box = qobject_cast<TAboutBox*>(&dialog);
        if (!box)
            return false;
        shown = true;
        // Active a moment after it shows, later on a busy machine; the action runs all the same.
        (void)QTest::qWaitFor([box] { return QApplication::activeWindow() == box; }, 5000);
        action(*box);
        if (box->isVisible())
            box->done(-1);
        return true;
    });
    Form1->About1->trigger();
    return shown;
}

// The message box shown while trigger runs, as "title|text|informative text", closed as soon as
// it shows; "" when none shows within the deadline (then every modal window is
// closed, so that trigger returns).
QString BoxWhile(const std::function<void()>& trigger)
{
    QString seen;
    QTimer poll;
    const QDeadlineTimer deadline(10000);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen = box->windowTitle() + "|" + box->text() + "|" + box->informativeText();
            box->done(0);
        } else if (deadline.hasExpired()) {
            while (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        }
    });
    poll.start(20);
    trigger();
    return seen;
}

} // namespace

class AboutBoxTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        Form1 = new TForm1();
        Form1->FormCreate();
        Form1->show();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
    }
    void cleanup()
    {
        Form1->FormDestroy();
        delete Form1;
        Form1 = nullptr;
    }

    void helpAboutShowsTheBoxModally()
    {
        bool modal = false;
        QVERIFY(FromMenu([&](TAboutBox& box) {
            modal = box.isModal() && QApplication::activeModalWidget() == &box && box.parentWidget() == Form1;
        }));
        QVERIFY(modal);
        // It is gone once closed: nothing of it is left over the window.
        QCOMPARE(Form1->findChildren<TAboutBox*>().size(), 0);
    }

    void texts()
    {
        TAboutBox box;
        QCOMPARE(box.windowTitle(), QString("バージョン情報"));
        QVERIFY2(QRegularExpression("^dprbackup \\d+\\.\\d+\\.\\d+$").match(box.NameLabel->text()).hasMatch(),
                 qPrintable(box.NameLabel->text()));
        QVERIFY(box.WhatLabel->text().contains("Object Pascal"));
        QVERIFY(box.WhatLabel->text().contains("バックアップ"));
        QVERIFY(box.LicenceLabel->text().contains("MIT ライセンス"));
        QVERIFY(box.QtLabel->text().contains("Qt を GNU LGPL バージョン 3 のもとで使用しています。"));
        QVERIFY2(box.QtLabel->text().endsWith(box.NoticesPath()), qPrintable(box.QtLabel->text()));
        QCOMPARE(box.AboutQtBtn->text(), QString("Qt について"));
        QCOMPARE(box.OKBtn->text(), QString("OK"));
        QVERIFY(box.OKBtn->isDefault());
        QVERIFY(!box.AboutQtBtn->isDefault());
    }

    void theNoticesFileIsTheOneThePackagesCarry()
    {
        const QString path = TAboutBox::NoticesPath();
#ifdef _WIN32
        // The zip and the installer put it beside the executable.
        const QString exe = QString::fromStdString(os::to_utf8(os::executable_path(), os::PathCodePage()));
        QCOMPARE(path, exe.left(exe.lastIndexOf('\\') + 1) + "THIRD-PARTY-NOTICES.txt");
#else
        QCOMPARE(path, QString("/usr/share/doc/dprbackup/copyright"));
#endif
    }

    void everyTextShowsWhole_data() { FontRows(); }
    void everyTextShowsWhole()
    {
        QFETCH(bool, larger);
        const LargerFont font(larger);
        QVERIFY(FromMenu([](TAboutBox& box) {
            QList<QWidget*> controls{box.NameLabel, box.WhatLabel, box.LicenceLabel, box.QtLabel, box.AboutQtBtn,
                                     box.OKBtn};
            QCOMPARE(Overlapping(controls), QString());
            for (QWidget* w : controls) {
                QVERIFY2(box.rect().contains(w->geometry()), qPrintable(w->objectName()));
                QVERIFY2(w->width() >= w->sizeHint().width() && w->height() >= w->sizeHint().height(),
                         qPrintable(w->objectName()));
            }
            const QPoint screenCentre = box.screen()->availableGeometry().center();
            QVERIFY2((box.frameGeometry().center() - screenCentre).manhattanLength() <= 2, "centred");
            // The focus on OK; Tab goes on to Qt's button and back.
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(box.OKBtn));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(box.AboutQtBtn));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(box.OKBtn));
        }));
    }

    void waysToClose_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("OK") << "OK";
        QTest::newRow("Return") << "Return";
        QTest::newRow("keypad Enter") << "Enter";
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("close box") << "close";
    }
    void waysToClose()
    {
        QFETCH(QString, how);
        bool closed = false;
        QVERIFY(FromMenu([&](TAboutBox& box) {
            if (how == "OK")
                QTest::mouseClick(box.OKBtn, Qt::LeftButton);
            else if (how == "Return")
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            else if (how == "Enter")
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
            else if (how == "Escape")
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            else
                box.close();
            closed = !box.isVisible();
        }));
        QVERIFY(closed);
        QVERIFY(Form1->isVisible());
    }

    void qtsOwnBoxOpensOverIt()
    {
        QString seen;
        bool stillOpen = false;
        QVERIFY(FromMenu([&](TAboutBox& box) {
            seen = BoxWhile([&] { QTest::mouseClick(box.AboutQtBtn, Qt::LeftButton); });
            stillOpen = box.isVisible();
            // Return on Qt's button, when it has the focus, opens it again.
            box.AboutQtBtn->setFocus();
            if (BoxWhile([&] { QTest::keyClick(box.AboutQtBtn, Qt::Key_Return); }).isEmpty())
                seen = "no box on Return";
        }));
        // Qt's own "About Qt" box: Qt's version and its licences.
        QVERIFY2(seen.startsWith("Qt について|"), qPrintable(seen));
        QVERIFY2(seen.contains(QT_VERSION_STR) && seen.contains("GPL"), qPrintable(seen));
        QVERIFY(stillOpen);
    }
};

DPR_FORMS_TEST_MAIN(AboutBoxTest)
#include "about_test.moc"
