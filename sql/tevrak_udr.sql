/* Declarations of the Tevrak functions for the server's UDR engine (Firebird 3 and newer):
     isql-fb -i tevrak_udr.sql <database>
   The engine finds the module in its UDR folder (plugins/udr) as libtevrak_udr.so on Linux and
   tevrak_udr.dll on Windows. Any NULL argument gives a NULL result. Dates are integers YYYYMMDD,
   times HHMMSS. Text arguments are CHARACTER SET NONE, so any byte string passes unchanged; text
   is read up to its first NUL.
   CREATE OR ALTER also converts a database that declared the legacy functions: each one is
   replaced in place, and the views, procedures and triggers that use it keep working, with SQL
   NULLs from then on. tevrak_udr_legacy_nulls.sql converts it without changing a result. */

-- Days from the first date to the second: DayOfTwo(20240131, 20240301) = 30.
CREATE OR ALTER FUNCTION DayOfTwo (first_date INTEGER, second_date INTEGER) RETURNS INTEGER
  EXTERNAL NAME 'tevrak_udr!DayOfTwo' ENGINE UDR;

-- Week of the year, Sunday to Saturday, week 1 holding 1 January: WeekOfyear(20240107) = 2.
CREATE OR ALTER FUNCTION WeekOfyear (date_value INTEGER) RETURNS INTEGER
  EXTERNAL NAME 'tevrak_udr!WeekOfyear' ENGINE UDR;

-- The date moved back by a number of days: DecDay(20240301, 1) = 20240229.
CREATE OR ALTER FUNCTION DecDay (date_value INTEGER, days INTEGER) RETURNS INTEGER
  EXTERNAL NAME 'tevrak_udr!DecDay' ENGINE UDR;

-- The date moved forward by a number of days: IncDay(20240131, 30) = 20240301.
CREATE OR ALTER FUNCTION IncDay (date_value INTEGER, days INTEGER) RETURNS INTEGER
  EXTERNAL NAME 'tevrak_udr!IncDay' ENGINE UDR;

-- The date moved back by months, day kept: DecMonth(20240331, 1) = 20240231.
CREATE OR ALTER FUNCTION DecMonth (date_value INTEGER, months INTEGER) RETURNS INTEGER
  EXTERNAL NAME 'tevrak_udr!DecMonth' ENGINE UDR;

-- The date moved forward by months, day kept: IncMonth(20241215, 1) = 20250115.
CREATE OR ALTER FUNCTION IncMonth (date_value INTEGER, months INTEGER) RETURNS INTEGER
  EXTERNAL NAME 'tevrak_udr!IncMonth' ENGINE UDR;

-- The server's local time of day as HHMMSS: 93015 at 09:30:15.
CREATE OR ALTER FUNCTION NowTime RETURNS INTEGER
  EXTERNAL NAME 'tevrak_udr!NowTime' ENGINE UDR;

-- The server's local date as YYYYMMDD.
CREATE OR ALTER FUNCTION NowDate RETURNS INTEGER
  EXTERNAL NAME 'tevrak_udr!NowDate' ENGINE UDR;

-- The digits cut as YYYY-MM-DD, without any date check: IntToDateStr(20240131) = '2024-01-31'.
CREATE OR ALTER FUNCTION IntToDateStr (date_value INTEGER) RETURNS VARCHAR(10)
  EXTERNAL NAME 'tevrak_udr!IntToDateStr' ENGINE UDR;

-- Hands a text to the program that holds the class name; the result is its handle, 0 if none.
CREATE OR ALTER FUNCTION SendData (class_name VARCHAR(255) CHARACTER SET NONE, data VARCHAR(32000) CHARACTER SET NONE)
  RETURNS INTEGER
  EXTERNAL NAME 'tevrak_udr!SendData' ENGINE UDR;

-- The first N bytes of a text: LeftStr('abcdef', 3) = 'abc'.
CREATE OR ALTER FUNCTION LeftStr (source VARCHAR(32000) CHARACTER SET NONE, byte_count INTEGER)
  RETURNS VARCHAR(32000) CHARACTER SET NONE
  EXTERNAL NAME 'tevrak_udr!LeftStr' ENGINE UDR;

-- The server's millisecond tick count, its low 32 bits read as a signed integer.
CREATE OR ALTER FUNCTION GetTick RETURNS INTEGER
  EXTERNAL NAME 'tevrak_udr!GetTick' ENGINE UDR;

-- Appends the line and CR LF to a file on the server; 0 when written, -1 on any failure.
CREATE OR ALTER FUNCTION SaveLog (file_name VARCHAR(1024) CHARACTER SET NONE, line VARCHAR(32000) CHARACTER SET NONE)
  RETURNS INTEGER
  EXTERNAL NAME 'tevrak_udr!SaveLog' ENGINE UDR;
