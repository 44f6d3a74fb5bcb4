#include "ui/popup_dialogs.h"

#include "platform/popup.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace {
PopupAnswer showDialog(const PopupRequest &request)
{
    PopupAnswer answer;
    const QString title = QString::fromStdString(request.title);
    const QString text = QString::fromStdString(request.text);
    switch (request.kind) {
    case PopupKind::Message:
        QMessageBox::information(nullptr, title, text);
        break;
    case PopupKind::Confirm:
        answer.result = QMessageBox::question(nullptr, title, text) == QMessageBox::Yes;
        break;
    case PopupKind::Prompt: {
        QInputDialog dialog;
        dialog.setWindowTitle(title);
        dialog.setLabelText(text);
        dialog.setTextEchoMode(request.masked ? QLineEdit::Password : QLineEdit::Normal);
        if (auto *edit = dialog.findChild<QLineEdit *>(); edit && request.maxLength > 0)
            edit->setMaxLength(request.maxLength);
        answer.result = dialog.exec() == QDialog::Accepted;
        answer.response = dialog.textValue().toStdString();
        break;
    }
    }
    return answer;
}
}

void InstallPopupDialogs() { SetPopupDialogs(showDialog); }
