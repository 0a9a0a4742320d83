-- A gateway reads at start which migrations the database has, and refuses to serve an older schema.
GRANT USAGE ON SCHEMA public TO ostrabel_gateway;
GRANT SELECT ON public.schema_migrations TO ostrabel_gateway;
