// Started under the C locale (LC_ALL=C, as with LANG unset or a locale that is
// not installed), whose character set is ASCII: names on disk are taken as
// UTF-8, as Qt reads them, so Japanese folder names show in both trees and a
// folder picked in the picker becomes the save-folder text, which OK keeps.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <langinfo.h>

#include <string>

#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "platform/os.h"
#include "tests/forms/form_test_support.h"
#include "tests/forms/program_fixture.h"

using namespace form_test;

class CLocaleTest : public QObject {
    Q_OBJECT

private slots:
    void japaneseFolderNamesShowAndArePicked()
    {
        // Run as started: Qt keeps the C locale here.
        QCOMPARE(QByteArray(nl_langinfo(CODESET)), QByteArray("ANSI_X3.4-1968"));

        Program p;
        p.dir.Mkdir("開始/ソース");
        p.dir.Mkdir("開始/表示");
        p.dir.Write("開始/計算.dpr", "program 計算;");
        const std::string start = p.dir / "開始";
        p.WriteSettings("[Open]\nEdit1=" + start + "\nRadioBtn=0\n[Save]\nEdit2=not found\nRadioBtn=1\n");
        p.Start();

        // Both trees show the names as they are.
        const QTreeWidgetItem* shown = Form1->Frame41->Selected();
        QVERIFY(shown);
        QCOMPARE(shown->text(0), QString("開始/"));
        QStringList mainChildren = ChildTexts(shown);
        mainChildren.sort();
        QCOMPARE(mainChildren, (QStringList{"ソース/", "表示/", "計算.dpr"}));
        QStringList pickerChildren = ChildTexts(OKRightDlg->Frame41->Selected());
        pickerChildren.sort();
        QCOMPARE(pickerChildren, (QStringList{"ソース/", "表示/"}));

        // A folder picked for the save folder becomes its text, and OK keeps it.
        QString edit2;
        const int result = Program::Modal([&] {
            Program::Browse(OKBottomDlg->SpeedButton2, true, [] {
                if (QTreeWidgetItem* node = Child(OKRightDlg->Frame41->Selected(), "ソース/"))
                    OKRightDlg->Frame41->TreeView1->setCurrentItem(node);
            });
            edit2 = OKBottomDlg->Edit2->text();
            OKBottomDlg->OKBtn->click();
        });
        QCOMPARE(result, 1);
        const QString picked = QString::fromStdString(start + "/ソース/");
        QCOMPARE(edit2, picked);
        QCOMPARE(OKBottomDlg->Edit2->text(), picked);
        QVERIFY(OKBottomDlg->RadioButton4->isChecked());
        QCOMPARE(OKBottomDlg->FSaveDir, start + "/ソース/");
        QCOMPARE(Form1->Label1->text(), QString("保存先 : [その他]"));
    }
};

DPR_FORMS_TEST_MAIN(CLocaleTest)
#include "locale_test.moc"
