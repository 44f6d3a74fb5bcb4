#include "platform/popup.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

#include <utility>

namespace {
PopupHandler scriptedHandler;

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
    case PopupKind::FileSelect: {
        QFileDialog dialog(nullptr, title, QString(), text);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setOption(QFileDialog::ReadOnly);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            answer.result = VAL_EXISTING_FILE_SELECTED;
            answer.response = dialog.selectedFiles().first().toStdString();
        }
        break;
    }
    }
    return answer;
}
}

PopupHandler SetPopupHandler(PopupHandler handler)
{
    return std::exchange(scriptedHandler, std::move(handler));
}

PopupAnswer ShowPopup(const PopupRequest &request)
{
    if (scriptedHandler)
        return scriptedHandler(request);
    return showDialog(request);
}

int MessagePopup(const std::string &title, const std::string &text)
{
    ShowPopup({PopupKind::Message, title, text});
    return 0;
}

int ConfirmPopup(const std::string &title, const std::string &text)
{
    return ShowPopup({PopupKind::Confirm, title, text}).result ? 1 : 0;
}

int PromptPopup(const std::string &title, const std::string &message, std::string &response,
                int maxLength, bool masked)
{
    PopupRequest request{PopupKind::Prompt, title, message, masked, maxLength};
    PopupAnswer answer = ShowPopup(request);
    if (!answer.result)
        return 0;
    response = answer.response.substr(0, maxLength > 0 ? size_t(maxLength) : std::string::npos);
    return 1;
}

int FileSelectPopup(const std::string &fileType, const std::string &title, std::string &path)
{
    const PopupAnswer answer = ShowPopup({PopupKind::FileSelect, title, fileType});
    if (answer.result == VAL_NO_FILE_SELECTED)
        return VAL_NO_FILE_SELECTED;
    path = answer.response;
    return answer.result;
}
