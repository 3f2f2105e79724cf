// The first-run setup: a modal wizard that readies what a build able to regenerate and rebuild
// itself still lacks (its build tools, then its game file and the generate step), and the working
// modal that covers the launcher while a background job runs. Drawn once a UI frame, before the
// main window; it also polls the job worker.
#pragma once

struct ZivoModel;
struct ZivoTheme;

void zivo_first_run_setup(ZivoModel* m, const ZivoTheme* theme);
void zivo_working_modal(ZivoModel* m, const ZivoTheme* theme);

struct ZivoPrepareJob;
// Drawn instead of the main window while the launch preparation runs: its progress, and Cancel
// when the commit reports progress. CLOSING: the player asked to close meanwhile.
void zivo_preparing_modal(ZivoModel* m, const ZivoTheme* theme, ZivoPrepareJob* job, bool closing = false);
