#pragma once

// Module start-up in its fixed order: processor identification, then the candidate modules,
// which register their candidates. C++ gives no order between the static initialisers of
// different files, so every front end calls this once, first thing in main().
void InitialiseModules();
