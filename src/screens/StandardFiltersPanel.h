#pragma once

#include <QWidget>

class Options;

class StandardFiltersPanel : public QWidget {
    Q_OBJECT

public:
    explicit StandardFiltersPanel(Options &options, QWidget *parent = nullptr);

private:
    void initialize();

    Options &options;
};
