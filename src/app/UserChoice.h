#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Every choice the window asks of the person besides a message: one item of a list, a file to
// open or to save, yes or no. By default a modal dialog; an installed handler answers instead
// (tests answer so that nothing ever waits for a click); an empty handler brings the dialogs
// back.
struct UserChoiceRequest {
    enum class Kind { Item, OpenFile, SaveFile, Confirm };
    Kind kind = Kind::Item;
    QString title;
    QString text;       // the question, or the words above the items
    QStringList items;  // Item: what can be chosen
    QString path;       // OpenFile, SaveFile: the folder or file to start from
};

// The item or path chosen, or "yes" for a confirmation; empty when the person cancels.
QString AskUser(const UserChoiceRequest& request);
void SetUserChoiceHandler(std::function<QString(const UserChoiceRequest&)> handler);

inline const QString kUserSaidYes = QStringLiteral("yes");
