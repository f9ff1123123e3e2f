// TAboutBox: the program's name, version, licence and the Qt it uses.
#include "forms/AboutBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/path_text.h"
#include "forms/ErrorBox.h"
#include "forms/ReturnClicks.h"
#include "platform/os.h"

// The build gives the version of the top CMakeLists.txt and, outside Windows,
// where the .deb puts its copyright file.
#ifndef DPRBACKUP_VERSION
#error "DPRBACKUP_VERSION is set by forms/CMakeLists.txt"
#endif

QString TAboutBox::NoticesPath()
{
#ifdef _WIN32
    const os::CodePage& cp = os::PathCodePage();
    const std::string folder = dpr::FolderOf(os::executable_path(), dpr::Style::native, cp);
    return QString::fromStdString(
        os::to_utf8(dpr::WithDelimiter(folder, dpr::Style::native, cp) + "THIRD-PARTY-NOTICES.txt", cp));
#else
    return QStringLiteral(DPRBACKUP_DEB_NOTICES);
#endif
}

TAboutBox::TAboutBox(QWidget* parent)
    : forms::Dialog(parent, Escape::closes, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("バージョン情報"));

    NameLabel = new QLabel(QStringLiteral("dprbackup %1").arg(QStringLiteral(DPRBACKUP_VERSION)), this);
    QFont bold = NameLabel->font();
    bold.setBold(true);
    NameLabel->setFont(bold);
    WhatLabel = new QLabel(QStringLiteral("Object Pascal のプロジェクト (.dpr) のソースファイルを、\n"
                                          "フォルダーにまとめてバックアップします。"),
                           this);
    LicenceLabel = new QLabel(QStringLiteral("MIT ライセンスのもとで配布しています。"), this);
    QtLabel = new QLabel(QStringLiteral("Qt を GNU LGPL バージョン 3 のもとで使用しています。\n"
                                        "その告知: %1")
                             .arg(NoticesPath()),
                         this);
    // Lines broken where they are written, so that each label takes the size
    // of its text in any font and the box the size of its labels.
    for (QLabel* label : {NameLabel, WhatLabel, LicenceLabel, QtLabel}) {
        // The texts can be selected and copied, the notices' path above all.
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setTextFormat(Qt::PlainText);
    }
    NameLabel->setObjectName(QStringLiteral("NameLabel"));
    WhatLabel->setObjectName(QStringLiteral("WhatLabel"));
    LicenceLabel->setObjectName(QStringLiteral("LicenceLabel"));
    QtLabel->setObjectName(QStringLiteral("QtLabel"));

    AboutQtBtn = new QPushButton(QStringLiteral("Qt について"), this);
    AboutQtBtn->setObjectName(QStringLiteral("AboutQtBtn"));
    AboutQtBtn->setAutoDefault(false);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    OKBtn->setMinimumWidth(75);
    FocusOnShow(OKBtn);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AboutQtBtn);
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(8);
    layout->addWidget(NameLabel);
    layout->addWidget(WhatLabel);
    layout->addWidget(LicenceLabel);
    layout->addWidget(QtLabel);
    layout->addSpacing(4);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(OKBtn, AboutQtBtn);
    forms::ClickOnReturn(this);
    connect(AboutQtBtn, &QPushButton::clicked, this,
            forms::GuardedSlot([this] { QMessageBox::aboutQt(this, QStringLiteral("Qt について")); }));
    connect(OKBtn, &QPushButton::clicked, this, forms::GuardedSlot([this] { accept(); }));
}
