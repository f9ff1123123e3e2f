// TOKBottomDlg: the path settings dialog.
#include "forms/Unit2.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "engine/path_text.h"
#include "forms/Unit1.h"
#include "forms/Unit4.h"
#include "platform/os.h"

TOKBottomDlg* OKBottomDlg = nullptr;

TOKBottomDlg::TOKBottomDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("パスの設定"));
    resize(397, 215);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    CancelBtn = new QPushButton(QStringLiteral("キャンセル"), this);
    GroupBox1 = new QGroupBox(QStringLiteral("開始位置"), this);
    RadioButton1 = new QRadioButton(QStringLiteral("カレントディレクトリ"), GroupBox1);
    RadioButton2 = new QRadioButton(QStringLiteral("その他"), GroupBox1);
    Edit1 = new QLineEdit(GroupBox1);
    SpeedButton1 = new QToolButton(GroupBox1);
    GroupBox2 = new QGroupBox(QStringLiteral("保存先"), this);
    RadioButton3 = new QRadioButton(QStringLiteral("同じディレクトリ内"), GroupBox2);
    RadioButton4 = new QRadioButton(QStringLiteral("その他"), GroupBox2);
    Edit2 = new QLineEdit(GroupBox2);
    SpeedButton2 = new QToolButton(GroupBox2);
    RadioButton1->setChecked(true);
    RadioButton3->setChecked(true);
}

TOKBottomDlg::~TOKBottomDlg() = default;

void TOKBottomDlg::FormCreate()
{
    dpr::SetWorkDir(dpr::FolderOf(os::executable_path()));
    Form1->Frame41->ShowCurrentDir();
}

void TOKBottomDlg::FormDestroy() {}

bool TOKBottomDlg::SaveChoiceOther() const
{
    return RadioButton4->isChecked();
}

std::string TOKBottomDlg::SaveFolderText() const
{
    return os::from_utf8(Edit2->text().toStdString(), os::SystemCodePage());
}
