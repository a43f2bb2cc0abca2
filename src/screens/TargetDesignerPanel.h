#pragma once

#include <QWidget>

class Options;

class TargetDesignerPanel : public QWidget {
    Q_OBJECT

public:
    explicit TargetDesignerPanel(Options &options, QWidget *parent = nullptr);

private:
    void initialize();

    Options &options;
};
