#pragma once

// Registers the texts of the library's exception codes as the built-in English ("enUS") table.
// Texts already present, such as those loaded from string-table files, are kept.
void GRegisterExceptionMessages();
