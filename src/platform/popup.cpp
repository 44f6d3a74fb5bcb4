#include "platform/popup.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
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
        QFileDialog dialog(nullptr, title, QString::fromStdString(request.directory), text);
        dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        answer.result = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
        if (answer.result)
            answer.response = dialog.selectedFiles().first().toStdString();
        break;
    }
    }
    return answer;
}

// "*.trl" -> ".trl"; nothing for a filter without one extension.
std::string filterExtension(const std::string &fileSpec)
{
    const size_t dot = fileSpec.rfind('.');
    if (fileSpec.rfind("*.", 0) != 0 || dot != 1 || fileSpec.find_first_of("*?;", dot) != std::string::npos)
        return {};
    return fileSpec.substr(dot);
}

bool endsWith(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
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

int FileSelectPopup(const std::string &defaultDirectory, const std::string &fileSpec, const std::string &title,
                    int buttonLabel, bool restrictExtension, std::string &pathName)
{
    PopupRequest request{PopupKind::FileSelect, title, fileSpec};
    request.directory = defaultDirectory;
    request.save = buttonLabel == VAL_SAVE_BUTTON;
    const PopupAnswer answer = ShowPopup(request);
    if (!answer.result || answer.response.empty())
        return VAL_NO_FILE_SELECTED;
    pathName = answer.response;
    const std::string extension = filterExtension(fileSpec);
    if (restrictExtension && !extension.empty() && !endsWith(pathName, extension))
        pathName += extension;
    return QFileInfo::exists(QString::fromStdString(pathName)) ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
}
