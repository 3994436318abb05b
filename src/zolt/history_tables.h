// The histories and tables join the program in two steps. Once per process:
// their commands and PRINT words, the tables of the constitutive models and
// the scripting level's answers about them. Once per model: their save-file
// sections, the sampling in the step and the release of deleted objects.
#pragma once

class CommandType;
class History;
class Model;
struct DisplayValue;
class String;
class Table2List;

void RegisterHistoriesAndTables();
void AttachHistoriesAndTables(Model& model);

void TableCommand(Table2List& list, CommandType& interp);
void PrintTableCommand(Table2List& list, CommandType& interp);

// The display column of the step table for a history.
bool HistoryDisplayName(Model& model, String* name);
bool HistoryDisplayValue(Model& model, DisplayValue* shown);
