#pragma once

#include <QObject>
#include <QPersistentModelIndex>

class QComboBox;

// Qt reports a change of a drop-down's selection once. Quillet's rate handlers
// are written for one notification per item: one for the item that loses the
// selection and one for the item that gains it, both sent when the drop-down
// already shows the new item. Selecting the item already selected sends none;
// the very first selection of an empty list sends only the gain.
class ComboBoxItemNotifier : public QObject {
    Q_OBJECT

public:
    // Watches `comboBox` for as long as it lives; owned by it.
    explicit ComboBoxItemNotifier(QComboBox &comboBox);

signals:
    // `index` is the item's row, or -1 when the item that lost the selection
    // is no longer in the list.
    void itemStateChanged(int index, bool selected);

private:
    void currentIndexChanged(int index);

    QComboBox &comboBox;
    // The item selected as last notified; it may vanish from the list, so
    // whether there was one is kept apart.
    QPersistentModelIndex selectedItem;
    bool hasSelection = false;
};
