#include "forms/Modal.h"

#include <QDialog>
#include <QPointer>

#include <utility>

namespace forms {

namespace {

ModalHook& Hook()
{
    static ModalHook hook;
    return hook;
}

} // namespace

int RunModal(QDialog& dialog)
{
    if (Hook()) {
        // Posted before exec(), so the dialog's own loop delivers it once the dialog is shown.
        QPointer<QDialog> shown(&dialog);
        QMetaObject::invokeMethod(
            &dialog,
            [shown] {
                const ModalHook hook = Hook(); // a copy: the hook may set another
                if (hook && shown && shown->isVisible())
                    hook(*shown);
            },
            Qt::QueuedConnection);
    }
    return dialog.exec();
}

ModalHook SetModalHook(ModalHook hook)
{
    return std::exchange(Hook(), std::move(hook));
}

} // namespace forms
