/* Declarations of the Tevrak functions for the server's UDR engine (Firebird 3 and newer), with
   the legacy module's rule for NULL, for a database that moves from the legacy module:
     isql-fb -i tevrak_udr_legacy_nulls.sql <database>
   Each CREATE OR ALTER replaces a legacy declaration in place, and the views, procedures,
   triggers and computed columns that call it give the same results as before: a NULL integer
   argument reads as 0, a NULL text as the empty text, and no result is NULL. tevrak_udr.sql run
   afterwards, whole or one function at a time, moves them to SQL NULLs.
   The engine finds the module in its UDR folder (plugins/udr) as libtevrak_udr.so on Linux and
   tevrak_udr.dll on Windows. Dates are integers YYYYMMDD, times HHMMSS. Text arguments are
   CHARACTER SET NONE, so any byte string passes unchanged; text is read up to its first NUL. */
