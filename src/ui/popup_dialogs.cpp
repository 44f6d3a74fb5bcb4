#include "ui/popup_dialogs.h"

#include "platform/popup.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpacerItem>

namespace {
// The window's icon and buttons beside its title, and the frame's margins.
constexpr int kTitleBarExtra = 160;

// The width a dialog needs so that the title bar shows its title whole (a narrow
// box shows "Authe...quired"). Title bars commonly use a bold font.
int widthForTitle(const QWidget *dialog)
{
    QFont font = dialog->font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(dialog->windowTitle()) + kTitleBarExtra;
}

// A message box sizes itself from its layout when shown: a row as wide as the
// title keeps it from getting narrower.
void keepTitleWhole(QMessageBox &box)
{
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(widthForTitle(&box), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

int showBox(QMessageBox::Icon icon, const QString &title, const QString &text, QMessageBox::StandardButtons buttons,
            QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons);
    box.setDefaultButton(defaultButton);
    keepTitleWhole(box);
    return box.exec();
}

QString buttonText(FileSelectButton button)
{
    switch (button) {
    case VAL_OK_BUTTON:
        return QStringLiteral("OK");
    case VAL_SAVE_BUTTON:
        return QStringLiteral("Save");
    case VAL_LOAD_BUTTON:
        return QStringLiteral("Load");
    case VAL_SELECT_BUTTON:
        break;
    }
    return QStringLiteral("Select");
}

PopupAnswer showFileDialog(const PopupRequest &request)
{
    const FileSelectSettings &settings = request.file;
    const QString pattern = QString::fromStdString(request.text);
    QFileDialog dialog(nullptr, QString::fromStdString(request.title),
                       settings.defaultDirectory.empty() ? QDir::currentPath()
                                                         : QString::fromStdString(settings.defaultDirectory));
    const bool saving = settings.button == VAL_SAVE_BUTTON;
    dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setLabelText(QFileDialog::Accept, buttonText(settings.button));
    if (settings.otherPattern.empty())
        dialog.setNameFilter(pattern);
    else
        dialog.setNameFilters({pattern, QString::fromStdString(settings.otherPattern)});
    // The caller decides about overwriting; a read-only view makes no directories.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::ReadOnly, !settings.allowMakeDirectory);
    if (settings.restrictExtension && pattern.startsWith(QLatin1String("*.")))
        dialog.setDefaultSuffix(pattern.mid(2));
    PopupAnswer answer;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return answer;
    const QString path = dialog.selectedFiles().front();
    answer.response = path.toStdString();
    answer.result = QFileInfo::exists(path) ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
    return answer;
}

PopupAnswer showFolderDialog(const PopupRequest &request)
{
    QFileDialog dialog(nullptr, QString::fromStdString(request.title), QString::fromStdString(request.text));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setOption(QFileDialog::ReadOnly, !request.file.allowMakeDirectory);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Select"));
    PopupAnswer answer;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return answer;
    answer.result = 1;
    answer.response = dialog.selectedFiles().front().toStdString();
    return answer;
}

PopupAnswer showDialog(const PopupRequest &request)
{
    PopupAnswer answer;
    const QString title = QString::fromStdString(request.title);
    const QString text = QString::fromStdString(request.text);
    switch (request.kind) {
    case PopupKind::Message:
        showBox(QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok);
        break;
    case PopupKind::Confirm:
        // Every question of the program asks before something that ends, discards or
        // overwrites: Enter must not say yes to it.
        answer.result = showBox(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes;
        break;
    case PopupKind::FileSelect:
        return showFileDialog(request);
    case PopupKind::DirSelect:
        return showFolderDialog(request);
    case PopupKind::Prompt: {
        QInputDialog dialog;
        dialog.setWindowTitle(title);
        dialog.setLabelText(text);
        dialog.setTextEchoMode(request.masked ? QLineEdit::Password : QLineEdit::Normal);
        if (auto *edit = dialog.findChild<QLineEdit *>()) {
            if (request.maxLength > 0)
                edit->setMaxLength(request.maxLength);
            // The dialog takes its size from its layout: a field as wide as the title
            // keeps the title whole.
            edit->setMinimumWidth(widthForTitle(&dialog));
        }
        answer.result = dialog.exec() == QDialog::Accepted;
        answer.response = dialog.textValue().toStdString();
        break;
    }
    }
    return answer;
}
}

void InstallPopupDialogs() { SetPopupDialogs(showDialog); }
