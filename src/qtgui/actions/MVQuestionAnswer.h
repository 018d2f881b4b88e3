#pragma once
// The GUI thread's answer to a worker's question event (overwrite, rename,
// PIN, message box; types 1003 to 1006): the dialog is run, its answer
// stored in the event and the waiting worker woken through the engine's
// protocol. The action dialogs and the wizard pages share it.
class QEvent;

void mvAnswerQuestion(QEvent* event);
