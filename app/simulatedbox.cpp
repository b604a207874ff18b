/*
 * Adds the simulated box to the port list and selects it, unless the saved port is listed too,
 * then has the window take over the choice.
 */
#include "app/simulatedbox.h"

#include "app/mainwindow.h"
#include "settings/settings.h"

#include <QComboBox>
#include <QMetaObject>
#include <QSettings>

namespace SimulatedBoxPort {

void attach(MainWindow &window, const QString &portPath)
{
    Settings *settings = window.settings;
    const QString saved = window.settingsStore->value("serial/portName").toString();
    settings->setExtraPort(itemText, portPath); // rebuilds the list
    QComboBox *ports = settings->comboBoxPort;
    int index = ports->findText(saved, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // An empty saved name falls back as well, even if an item without text matched it.
    if (index < 0 || saved.isEmpty())
        index = ports->findText(itemText, Qt::MatchExactly | Qt::MatchCaseSensitive);
    ports->setCurrentIndex(index);
    // Apply the choice as the OK button would.
    QMetaObject::invokeMethod(&window, "settingAccepted");
}

} // namespace SimulatedBoxPort
