#pragma once

// Sets up OpenCASCADE's IGES translator in this process once (its messages silenced, its controller, norms
// and settings registered), reading no file: a helper forked later finds it set up.
void iwiges_PrepareTranslator();
