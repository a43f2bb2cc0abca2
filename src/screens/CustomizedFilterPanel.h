#pragma once

#include <QWidget>

class Options;

class CustomizedFilterPanel : public QWidget {
    Q_OBJECT

public:
    explicit CustomizedFilterPanel(Options &options, QWidget *parent = nullptr);

private:
    void initialize();

    Options &options;
};
