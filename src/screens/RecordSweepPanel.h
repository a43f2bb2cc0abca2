#pragma once

#include <QWidget>

class Options;

class RecordSweepPanel : public QWidget {
    Q_OBJECT

public:
    explicit RecordSweepPanel(Options &options, QWidget *parent = nullptr);

private:
    void initialize();

    Options &options;
};
