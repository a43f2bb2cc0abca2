/*
 * Turns each index change of a drop-down into a loss signal followed by a gain signal, by
 * comparing the persistent index kept from the last notification with the item now found at the
 * new row.
 */
#include "ComboBoxItemNotifier.h"

#include <QAbstractItemModel>
#include <QComboBox>

ComboBoxItemNotifier::ComboBoxItemNotifier(QComboBox &comboBox) : QObject(&comboBox), comboBox(comboBox)
{
    hasSelection = comboBox.currentIndex() >= 0;
    if (hasSelection)
        selectedItem =
            comboBox.model()->index(comboBox.currentIndex(), comboBox.modelColumn(), comboBox.rootModelIndex());
    connect(&comboBox, &QComboBox::currentIndexChanged, this, &ComboBoxItemNotifier::currentIndexChanged);
}

void ComboBoxItemNotifier::currentIndexChanged(int index)
{
    const QModelIndex current =
        index >= 0 ? comboBox.model()->index(index, comboBox.modelColumn(), comboBox.rootModelIndex()) : QModelIndex();
    // Rows inserted or removed above the selection move its index but leave
    // the same item selected: no change of selection.
    if (hasSelection && current.isValid() && current == selectedItem)
        return;
    const bool lostSelection = hasSelection;
    const int previousRow = selectedItem.isValid() ? selectedItem.row() : -1;
    // The new state is stored before either signal goes out, so a handler that changes the
    // selection again is compared with the item now shown.
    selectedItem = current;
    hasSelection = current.isValid();
    if (lostSelection)
        emit itemStateChanged(previousRow, false);
    if (hasSelection)
        emit itemStateChanged(index, true);
}
