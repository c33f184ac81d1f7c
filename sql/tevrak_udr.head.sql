/* Declarations of the Tevrak functions for the server's UDR engine (Firebird 3 and newer):
     isql-fb -i tevrak_udr.sql <database>
   The engine finds the module in its UDR folder (plugins/udr) as libtevrak_udr.so on Linux and
   tevrak_udr.dll on Windows. Any NULL argument gives a NULL result. Dates are integers YYYYMMDD,
   times HHMMSS. Text arguments are CHARACTER SET NONE, so any byte string passes unchanged; text
   is read up to its first NUL.
   CREATE OR ALTER also converts a database that declared the legacy functions: each one is
   replaced in place, and the views, procedures and triggers that use it keep working, with SQL
   NULLs from then on. tevrak_udr_legacy_nulls.sql converts it without changing a result. */
