#pragma once
// The one look of the card-service and recertification dialogs: a blue
// gradient background and bold white labels and tool buttons.
inline constexpr const char kBlueDialogStyle[] =
    "QDialog { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #004f87, stop:1 #709ccf); border: none; }"
    "QGroupBox, QGridLayout { background: transparent; border: none; }"
    "QToolButton { background: transparent; border: none; border-image: none; color: #ffffff; font-weight: bold;"
    " margin: 0px; }"
    "QToolButton:hover { border: 1px solid #004080; border-radius: 6px; background: #004f87; }"
    "QLabel { background: transparent; border: none; border-image: none; color: #ffffff; font-weight: bold;"
    " margin: 0px; }";
