/* Declarations of the Tevrak functions for any database that uses them:
     isql-fb -i tevrak.sql <database>
   The server finds the module as 'tevrak' in a folder its UdfAccess setting allows.
   Dates are integers YYYYMMDD, times HHMMSS. Integers go by reference, as the module expects.
   Text arguments are CHARACTER SET NONE: the module works on bytes, and this lets any byte
   string in and out unchanged. Each LeftStr buffer is as large as its source, so no call can
   overrun it. */
